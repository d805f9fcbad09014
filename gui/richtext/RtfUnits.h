#pragma once
// The units the RTF reader and writer share: a document unit is a pixel at
// 96 dots per inch (the screen's logical resolution Qt lays text out for),
// RTF measures in twips (1/1440 inch) and font sizes in half points.
// Thread rule: pure functions.
#include <QFont>
#include <cmath>

namespace gui::rtf {

inline constexpr double TwipsPerUnit = 1440.0 / 96.0;

inline int UnitsToTwips(double Units) { return static_cast<int>(std::lround(Units * TwipsPerUnit)); }
inline double TwipsToUnits(int Twips) { return Twips / TwipsPerUnit; }

// The size of a font in half points; a font given in pixels counts at 96 dpi.
inline int HalfPoints(const QFont& Font) {
  const double Points = Font.pointSizeF() > 0 ? Font.pointSizeF() : Font.pixelSize() * 72.0 / 96.0;
  return static_cast<int>(std::lround(Points * 2));
}

}  // namespace gui::rtf
