#include "runs/DocResultsGrid.h"

#include <memory>

#include "runs/ResultsGrid.h"
#include "shell/NimbrelV50Doc.h"

CFormResultsListWnd& ResultsGridOf(CNimbrelV50Doc& doc) {
  if (auto* grid = dynamic_cast<CFormResultsListWnd*>(doc.m_wndResults.get())) return *grid;
  // The document holds no results grid of this layer yet (a null pointer, or a bare
  // interface object with no cells): it gets one.
  doc.m_wndResults = std::make_unique<CFormResultsListWnd>();
  return static_cast<CFormResultsListWnd&>(*doc.m_wndResults);
}
