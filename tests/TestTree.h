// Small trees of files for tests: a private temporary folder that is removed afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TestTree {
public:
    TestTree();
    ~TestTree();

    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    // The folder's absolute path, and paths inside it.
    const std::string& Root() const { return fRoot; }
    std::string Path(const std::string& relative) const;

    // Each makes the missing folders on the way.
    std::string Folder(const std::string& relative) const;
    std::string File(const std::string& relative, const std::string& content = "") const;
    std::string Link(const std::string& relative, const std::string& target) const;

private:
    std::string fRoot;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);

// Runs `work` in a child process without root's rights (as "nobody") when the tests run as
// root, so permission checks apply; as an ordinary user it runs in a child all the same. The
// child's stdout is returned; `status` gets its exit status.
std::string RunUnprivileged(const std::function<int()>& work, int* status);

// Runs a command (argv, no shell) and returns its stdout; `status` gets the exit status, and
// `errors` its stderr when not null.
std::string RunProgram(const std::vector<std::string>& argv, int* status,
                       std::string* errors = nullptr, const std::vector<std::string>& env = {});
