// ViewTracker: a weak reference to a view, for code that goes on after calling something that
// may delete the view or take it out of its window.
//
// A hook or a handler run at once can do anything to the view tree: a MouseDown may delete its
// own view, a key may remove the focused one. The window's "current" views (the focus, the view
// under the pointer, the one holding the mouse, the default button) and the views a handler
// still means to use afterwards are held in trackers. A tracker reads null once its view is
// deleted or leaves the window (or bitmap) it is in, so nothing is ever done to a view that is
// gone (FLTK's Fl_Widget_Tracker). Views keep a list of the trackers that watch them; like the
// view tree itself, trackers are used on the thread that holds the window's lock.
#pragma once

class BView;

namespace platform {

class ViewTracker {
public:
    ViewTracker() = default;
    explicit ViewTracker(BView* view) { Watch(view); }
    ViewTracker(const ViewTracker& other) { Watch(other.fView); }
    ViewTracker& operator=(const ViewTracker& other);
    ViewTracker& operator=(BView* view);
    ~ViewTracker() { Watch(nullptr); }

    // The view, or null once it has gone (or when none was set).
    BView* View() const { return fView; }
    operator BView*() const { return fView; }
    BView* operator->() const { return fView; }
    // Whether the tracker was given a view that has gone since.
    bool Gone() const { return fGone; }

private:
    friend class ::BView;

    // Every tracker watching `view` lets it go: the view is deleted or leaves its window.
    static void ViewGoes(BView* view);
    void Watch(BView* view);

    BView* fView = nullptr;
    bool fGone = false;
    // The other trackers of the same view.
    ViewTracker* fPrevious = nullptr;
    ViewTracker* fNext = nullptr;
};

} // namespace platform
