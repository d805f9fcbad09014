#pragma once
// Draws a laid-out list report on a paged device (a printer, a PDF file):
// tenths of a millimetre become device pixels, y turned downwards from the
// printable area's top edge. Fonts are the system's sans font at the
// layout's heights. Thread rule: the GUI thread.
#include "user/printing/ListReportLayout.h"

class QPagedPaintDevice;

namespace kemu {

// Raises when the device cannot be painted on (a printer that does not start).
void RenderReport(const TReportLayout& Layout, QPagedPaintDevice& Device);

}  // namespace kemu
