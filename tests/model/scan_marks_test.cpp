/*
 * Checks the marks a scan sets on folder records: the unread and unreached bits in FileRecFlags,
 * per-kind folder counts that count each record once, and the last reason given for each record.
 * MarkAncestors then sets an incomplete bit on every ancestor of a marked record, and stops when a
 * parent chain loops.
 */
#include "core/model/scan_marks.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarvel {
namespace {

// Only the scan-mark bits are compared, so other flags on a record cannot disturb the
// expectations.
uint16_t MarksOf(const TMFT_RECORD& r) {
  return r.FileRecFlags & kRecordScanMarks;
}

TEST(ScanMarksTest, EachFolderCountsOnceAndKeepsItsLastReason) {
  TMFT_RECORD a{}, b{};
  TScanMarks marks;
  marks.MarkUnread(a, "Permission denied");
  marks.MarkUnread(a, "Input/output error");
  marks.MarkUnread(b, "Permission denied");
  marks.MarkUnreached(b);
  marks.MarkUnreached(b);
  // b was marked unreached twice but counts once. As both unread and unreached, b counts in each
  // kind, so NotReadFolders is 2 + 1 = 3.
  EXPECT_EQ(marks.UnreadFolders(), 2);
  EXPECT_EQ(marks.UnreachedFolders(), 1);
  EXPECT_EQ(marks.NotReadFolders(), 3);
  EXPECT_EQ(marks.Reason(&a), "Input/output error");
  EXPECT_EQ(marks.Reason(&b), "Permission denied");
  EXPECT_EQ(MarksOf(b), kRecordUnread | kRecordUnreached);
  marks.Clear();
  EXPECT_EQ(marks.NotReadFolders(), 0);
  EXPECT_EQ(marks.Reason(&a), "");
}

// root <- top <- mid <- unread, and a loop x <- y <- x below nothing: the climbs end, and
// only ancestors of marked folders are marked.
TEST(ScanMarksTest, AncestorsBecomeIncompleteAndAClimbEndsAtACycle) {
  TMFT_RECORD root{}, top{}, mid{}, unread{}, side{}, x{}, y{};
  top.ParentMFTRec = &root;
  mid.ParentMFTRec = &top;
  unread.ParentMFTRec = &mid;
  side.ParentMFTRec = &root;
  x.ParentMFTRec = &y;
  y.ParentMFTRec = &x;
  TScanMarks marks;
  marks.MarkUnread(unread, "");
  marks.MarkUnreached(x);
  // The list holds a nullptr and the loop x/y. A marked record gains the incomplete bit only when
  // another marked record lies below it: x does, through y, and unread does not.
  marks.MarkAncestors({&root, &top, &side, &mid, &unread, nullptr, &x, &y});
  EXPECT_EQ(MarksOf(root), kRecordIncomplete);
  EXPECT_EQ(MarksOf(top), kRecordIncomplete);
  EXPECT_EQ(MarksOf(mid), kRecordIncomplete);
  EXPECT_EQ(MarksOf(unread), kRecordUnread);
  EXPECT_EQ(MarksOf(side), 0);
  EXPECT_EQ(MarksOf(y), kRecordIncomplete);
  EXPECT_EQ(MarksOf(x), kRecordUnreached | kRecordIncomplete);
}

}  // namespace
}  // namespace quarvel
