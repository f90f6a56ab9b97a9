// Printing of a tab's page.
#pragma once

class QPrinter;
class QWidget;

// The message when the system has no printer.
inline constexpr const char* kNoPrinterMessage =
    "No printer is available. The document was not printed.";

// Whether the system offers at least one printer.
bool PrintersAvailable();

// Paints widget on one page of printer, scaled to fit the page and keeping its
// proportions. False when the printer could not be started.
bool PrintWidget(QWidget* widget, QPrinter& printer);
