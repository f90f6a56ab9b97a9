// The document's results grid as the runs layer sees it.
#pragma once

class CFormResultsListWnd;
class CNimbrelV50Doc;

// CNimbrelV50Doc::m_wndResults as a CFormResultsListWnd: created (empty, 0 x 0) and
// stored in the document when the document holds none. The sweeps, the Results tab
// and the export all reach the grid through this, so that they share one object.
CFormResultsListWnd& ResultsGridOf(CNimbrelV50Doc& doc);
