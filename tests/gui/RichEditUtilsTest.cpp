// Cutting texts to columns, millimetres as pixels, print margins and tab stops.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "gui/memo/RichEditUtils.h"

using namespace gui;

namespace {

QFontMetrics Metrics() {
  QFont F("DejaVu Sans");
  F.setPixelSize(13);
  return QFontMetrics(F);
}

// What every cut must be: the text itself when it fits, else a prefix and
// "..." that fits, or "..." alone when nothing fits before it.
void ExpectCut(const QFontMetrics& M, int Width, const QString& Text) {
  const QString Cut = CutText(M, Width, Text);
  if (Width <= 9) {
    EXPECT_EQ(Cut, "?...") << Width;
    return;
  }
  if (M.horizontalAdvance(Text) < Width) {
    EXPECT_EQ(Cut, Text) << Width;
    return;
  }
  ASSERT_TRUE(Cut.endsWith("...")) << Width;
  const QString Prefix = Cut.chopped(3);
  EXPECT_TRUE(Text.startsWith(Prefix)) << Width;
  if (Prefix.isEmpty()) return;  // "..." is as short as it gets
  EXPECT_LT(M.horizontalAdvance(Cut), Width) << Width;
  // One more character would not have fitted.
  EXPECT_GE(M.horizontalAdvance(Text.left(Prefix.size() + 1) + "..."), Width) << Width;
}

TEST(RichEditUtils, CutTextNeverRunsOutOfCharacters) {
  const QFontMetrics M = Metrics();
  const QString Long = QString("Wide subject text ").repeated(5000);
  const int Dots = M.horizontalAdvance("...");
  for (int Width : {-5, 0, 9, 10, 11, 15, Dots, Dots + 1, 40, 120, 5000})
    for (const QString& Text : {QString(), QString("W"), QString("Task subject"), Long}) ExpectCut(M, Width, Text);
  EXPECT_EQ(CutText(M, 10, Long), "...");  // narrower than "..." itself: it stops there
}

TEST(RichEditUtils, MmToPixelsTruncatesTowardsZero) {
  struct TCase {
    double Dpi;
    int Mm, Pixels;
  };
  for (const TCase& C :
       {TCase{96, 25, 94}, TCase{96, 0, 0}, TCase{96, -3, -11}, TCase{300, 210, 2480}, TCase{72, 254, 720}})
    EXPECT_EQ(MmToPixels(C.Dpi, C.Mm), C.Pixels) << C.Dpi << " " << C.Mm;
}

TEST(RichEditUtils, PageRectRoundsToPrinterPixelsTiesToEven) {
  QPageLayout L(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
  // At 2 dpi: 0.25 in is 0.5 px (to 0), 0.75 in 1.5 px (to 2), 1.25 in 2.5 px (to 2).
  SetPageRectInch(L, 2, 0.25, 0.75, 1.25, 1.0);
  const QMarginsF M = L.margins(QPageLayout::Millimeter);
  EXPECT_NEAR(M.left(), 0.0, 1e-9);
  EXPECT_NEAR(M.right(), 25.4, 1e-9);
  EXPECT_NEAR(M.top(), 25.4, 1e-9);
  EXPECT_NEAR(M.bottom(), 25.4, 1e-9);
  SetPageRectMm(L, 600, 25, 10, 13, 13);
  const QMarginsF P = L.margins(QPageLayout::Millimeter);
  EXPECT_NEAR(P.left(), 591 * 25.4 / 600, 1e-9);   // 590.55 px
  EXPECT_NEAR(P.right(), 236 * 25.4 / 600, 1e-9);  // 236.22 px
  EXPECT_NEAR(P.top(), 307 * 25.4 / 600, 1e-9);    // 307.09 px
  EXPECT_EQ(L.orientation(), QPageLayout::Portrait);
}

TEST(RichEditUtils, TabStopsGoToTheParagraphAtTheCursor) {
  QTextDocument Doc;
  QTextCursor C(&Doc);
  C.insertText("first");
  C.insertBlock();
  C.insertText("second");
  SetTabstopsMm(&C, {25, 115, 140.5f});
  const auto Tabs = C.blockFormat().tabPositions();
  ASSERT_EQ(Tabs.size(), 3);
  EXPECT_EQ(Tabs[0].position, 94);  // 25 mm at 96 per inch, truncated
  EXPECT_EQ(Tabs[1].position, 434);
  EXPECT_EQ(Tabs[2].position, 531);
  EXPECT_TRUE(Doc.firstBlock().blockFormat().tabPositions().isEmpty());

  SetTabstops(&C, std::vector<float>(40, 1.0f), 10);
  EXPECT_EQ(C.blockFormat().tabPositions().size(), 32);
  SetTabstops(&C, {}, 1);
  EXPECT_TRUE(C.blockFormat().tabPositions().isEmpty());

  try {
    SetTabstopsMm(nullptr, {1});
    FAIL() << "no exception";
  } catch (const std::invalid_argument& E) {
    EXPECT_STREQ(E.what(), "SetTabstops: RichEdit cannot be nil");
  }
}

}  // namespace
