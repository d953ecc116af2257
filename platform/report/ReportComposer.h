#pragma once
// Lays the bands of a report out into the pages of a document: a detail band goes at the current
// position, and when it does not fit above the page footer the page is closed and a new one is
// started with its header; every page gets its header and footer.

#include "platform/report/Report.h"
#include "platform/report/ReportDocument.h"

namespace platform {

class ReportComposer {
public:
    ReportComposer(const Report& report, ReportDocument& document);

    // Starts an empty document on the report's paper.
    void begin();
    // Prints a detail band with the current values of its bound controls. False for a band that
    // is not a detail band.
    bool printBand(const ReportBand& band);
    // Closes the open page. A report in which nothing was printed still gets one page, with its
    // header and footer.
    void end();

    // The height band takes when printed now: its own height, or more where a text box grows.
    int bandHeight(const ReportBand& band) const;
    // Where the next detail band goes on the open page, or -1 when no page is open.
    int currentY() const { return m_pageOpen ? m_y : -1; }

private:
    PlacedBand layOut(const ReportBand& band, int pageNumber) const;
    void place(PlacedBand band, const ReportBand& source, int top);
    void startPage();
    void finishPage();

    const Report& m_report;
    ReportDocument& m_document;
    bool m_pageOpen = false;
    bool m_pageHasDetail = false;
    int m_y = 0;
    int m_bodyBottom = 0;
};

} // namespace platform
