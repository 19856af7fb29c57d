// Messages: typed fields, deep copies and the printable dump.
#include "platform/app/BMessage.h"

#include <gtest/gtest.h>

TEST(BMessage, TypedFieldsComeBackAsTheyWentIn)
{
    BMessage inner('innr');
    inner.AddString("note", "inside");

    BMessage message('DATA');
    entry_ref ref("/home/anna/Music");
    ASSERT_EQ(message.AddRef("refs", &ref), B_OK);
    message.AddInt32("count", -7);
    message.AddInt64("when", 1234567890123LL);
    message.AddBool("on", true);
    message.AddFloat("ratio", 0.5f);
    message.AddString("name", "Szép");
    // A second value under the same name is appended as index 1. This also covers the BString
    // overload beside the plain string one.
    message.AddString("name", BString("second"));
    message.AddRect("frame", BRect(5, 5, 480, 120));
    message.AddPoint("where", BPoint(3, 4));
    message.AddMessage("inner", &inner);

    entry_ref found;
    EXPECT_EQ(message.FindRef("refs", &found), B_OK);
    EXPECT_EQ(found.path, "/home/anna/Music");
    EXPECT_STREQ(found.Name(), "Music");
    int32 count = 0;
    EXPECT_EQ(message.FindInt32("count", &count), B_OK);
    EXPECT_EQ(count, -7);
    int64 when = 0;
    EXPECT_EQ(message.FindInt64("when", &when), B_OK);
    EXPECT_EQ(when, 1234567890123LL);
    bool on = false;
    EXPECT_EQ(message.FindBool("on", &on), B_OK);
    EXPECT_TRUE(on);
    const char* second = nullptr;
    // The pointer is borrowed from the message, so it is not freed here and is good only while the
    // message keeps that field.
    EXPECT_EQ(message.FindString("name", 1, &second), B_OK);
    EXPECT_STREQ(second, "second");
    BRect frame;
    EXPECT_EQ(message.FindRect("frame", &frame), B_OK);
    EXPECT_EQ(frame, BRect(5, 5, 480, 120));
    BMessage back;
    EXPECT_EQ(message.FindMessage("inner", &back), B_OK);
    // A multi-character constant is a signed int, so it is cast to match the unsigned code.
    EXPECT_EQ(back.what, uint32('innr'));
    BString note;
    EXPECT_EQ(back.FindString("note", &note), B_OK);
    EXPECT_EQ(note, "inside");

    type_code type = 0;
    int32 values = 0;
    EXPECT_EQ(message.GetInfo("name", &type, &values), B_OK);
    EXPECT_EQ(type, B_STRING_TYPE);
    EXPECT_EQ(values, 2);
    // Names are counted, not values: ten values were added, but two share "name", which leaves
    // nine.
    EXPECT_EQ(message.CountNames(B_ANY_TYPE), 9);
    EXPECT_EQ(message.CountNames(B_REF_TYPE), 1);

    // How a lookup goes wrong.
    struct Case {
        const char* name;
        int32 index;
        status_t status;
    };
    // The three failures are told apart: no such name, index 1 of a field with a single value, and
    // an existing index whose values are strings, not int32.
    for (const Case& c : {Case{"missing", 0, B_NAME_NOT_FOUND}, Case{"count", 1, B_BAD_INDEX},
                          Case{"name", 0, B_BAD_TYPE}}) {
        int32 value;
        EXPECT_EQ(message.FindInt32(c.name, c.index, &value), c.status) << c.name;
    }
    // A name keeps the type of its first value, so an int32 cannot join the strings.
    EXPECT_EQ(message.AddInt32("name", 1), B_BAD_TYPE);
    EXPECT_FALSE(message.HasRef("refs", 1));
    EXPECT_TRUE(message.HasRef("refs"));
}

TEST(BMessage, CopiesShareNothing)
{
    BMessage inner('innr');
    inner.AddInt32("depth", 1);
    BMessage original('orig');
    original.AddMessage("inner", &inner);
    original.AddString("text", "kept");

    // The copy is then changed in three ways: its code, an extra value in a shared name, and a
    // removed nested message. None of these may show in the original.
    BMessage copy(original);
    copy.what = 'copy';
    copy.AddString("text", "added");
    copy.RemoveName("inner");

    EXPECT_EQ(original.what, uint32('orig'));
    int32 count = 0;
    original.GetInfo("text", nullptr, &count);
    EXPECT_EQ(count, 1);
    BMessage stillThere;
    EXPECT_EQ(original.FindMessage("inner", &stillThere), B_OK);
    EXPECT_EQ(copy.FindMessage("inner", &stillThere), B_NAME_NOT_FOUND);

    // Assignment must replace the old contents, not merge with them: the copy held two "text"
    // values and no "inner" before this. Comparing the dumps checks code, names and values
    // together.
    copy = original;
    EXPECT_EQ(copy.ToString(), original.ToString());
    copy.MakeEmpty();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(original.IsEmpty());
}

TEST(BMessage, PrintsEveryFieldReadably)
{
    BMessage inner('innr');
    inner.AddBool("on", false);
    BMessage message('DATA');
    // The quotes inside the path must come out escaped in the dump, so that the end of the string
    // stays clear.
    entry_ref ref("/home/anna/My \"Music\"");
    message.AddRef("refs", &ref);
    message.AddInt32("mit", 2);
    message.AddInt32("mit", -1);
    // 15.5 is exact in binary floating point, so its text is predictable. Whole coordinates print
    // without a decimal part.
    message.AddRect("frame", BRect(0, 0, 15.5f, 15));
    message.AddMessage("inner", &inner);
    const uint8 raw[] = {1, 2, 255};
    message.AddData("raw", B_RAW_TYPE, raw, sizeof(raw));

    // Capturing has to start before the print, since PrintToStream writes to standard output.
    testing::internal::CaptureStdout();
    message.PrintToStream();
    std::string printed = testing::internal::GetCapturedStdout();
    // Fields appear in the order they were added. Only a name with several values gets an index,
    // as "mit" does; -1 shows its 32-bit two's complement form, 0xffffffff. The nested message is
    // indented four spaces deeper, and raw bytes print as two hex digits each, so 255 becomes ff.
    EXPECT_EQ(printed, "BMessage('DATA' 0x44415441) {\n"
                       "    refs (entry_ref) = \"/home/anna/My \\\"Music\\\"\"\n"
                       "    mit[0] (int32) = 2 (0x2)\n"
                       "    mit[1] (int32) = -1 (0xffffffff)\n"
                       "    frame (BRect) = (0, 0, 15.5, 15)\n"
                       "    inner (BMessage) = BMessage('innr' 0x696e6e72) {\n"
                       "        on (bool) = false\n"
                       "    }\n"
                       "    raw ('RAWT' 0x52415754) = 3 bytes: 01 02 ff\n"
                       "}\n");
    // The code 1 has no printable characters, so only the hex form appears, and an empty message
    // still gets its braces.
    EXPECT_EQ(BMessage(1).ToString(), "BMessage(0x00000001) {\n}\n");
}
