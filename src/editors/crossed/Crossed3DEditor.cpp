#include "editors/crossed/Crossed3DEditor.h"

#include <algorithm>
#include <cmath>

#include "editors/crossed/MaterialLabel.h"
#include "editors/crossed/V4Import.h"
#include "editors/nm4/DataExchange.h"
#include "editors/profile/HologramTools.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "shell/LayerRecordCheck.h"
#include "solver/CallLayoutCrossed.h"

namespace {

// A model type or entry index held as a double, read as every reader reads it;
// a value that does not read as an int gives nFallback.
int ToInt(double v, int nFallback) {
  int n = 0;
  return CrossedRecordInt(v, n) ? n : nFallback;
}

std::string IntervalText(double lower, double upper) {
  return kit::Format("%1.12g : %1.12g", lower, upper);
}

}  // namespace

void C3DLayerEditor::Modified() { m_pDoc->SetModifiedFlag(true); }

void C3DLayerEditor::SetCurrentLayer(int nLayer) {
  m_nLayer = std::clamp(nLayer, 0, LayerCount() + 1);
  m_pDoc->m_n3DLayer = m_nLayer;
}

void C3DLayerEditor::ShowLayer() {
  if (IsRecord(m_nLayer)) {
    const CrossedRecordRef r = FindLayerRecord(*m_pDoc, m_nLayer);
    m_dThickness = m_pDoc->m_ar3DLayers.at(r.Thickness());
  } else {
    m_pDoc->m_n3DNy = 0;
    m_pDoc->m_n3DNx = 0;
    m_dThickness = -1.0;
  }
}

void C3DLayerEditor::RefreshMaterialLabel() {
  m_strMaterial = FormatMaterialLabel(*m_pMaterials, m_pDoc->m_dWavelength, m_nModelType,
                                      m_nModelEntry, &m_dN, &m_dK);
}

void C3DLayerEditor::InitialUpdate() {
  m_dYPeriod = m_pDoc->m_dPeriodY;
  SetCurrentLayer(m_pDoc->m_n3DLayer);
  ShowLayer();
  m_nModelType = m_pDoc->m_propSubstrate.m_nModelType;
  m_nModelEntry = m_pDoc->m_propSubstrate.m_nModelEntry;
  m_cell.reset();
  m_bCellPicked = false;
  RefreshMaterialLabel();
  // The tab marks its document modified once it is set up, so that closing the
  // document asks whether to save it.
  Modified();
}

void C3DLayerEditor::ReloadFromDocument() {
  m_dYPeriod = m_pDoc->m_dPeriodY;
  const int nBefore = m_nLayer;
  SetCurrentLayer(m_pDoc->m_n3DLayer);
  if (m_nLayer != nBefore) {
    m_cell.reset();
    m_bCellPicked = false;
    m_nYTransition = m_nXTransition = 0;
  }
  ShowLayer();
  ShowSelectedTransitions();
  RefreshMaterialLabel();
}

bool C3DLayerEditor::ExchangeYPeriod(const std::string& text, double& value) {
  const std::optional<double> typed = kit::ParseExchangedNumberField(text);
  if (typed && *typed <= 0.0) {
    value = *typed;  // ApplyYPeriod refuses it with its own message
    return true;
  }
  // No number, or one out of the range (digits beyond a double's included): the
  // exchange's message.
  return nm4::ExchangeDouble(text, kMinYPeriod, kMaxYPeriod, value);
}

bool C3DLayerEditor::ApplyYPeriod() {
  bool bRefused = false;
  if (!(m_dYPeriod > 0.0)) {
    kit::MessageBox("YPeriod must be > 0., setting = 1.", "Period Error", kit::MB_OK);
    m_dYPeriod = 1.0;
    bRefused = true;
  }
  if (m_pDoc->m_dPeriodY != m_dYPeriod) {
    m_pDoc->m_dPeriodY = m_dYPeriod;
    Modified();
  }
  return bRefused;
}

void C3DLayerEditor::SelectTypedLayer() {
  const int nBefore = m_pDoc->m_n3DLayer;
  SetCurrentLayer(m_nLayer);
  if (m_nLayer != nBefore) {
    // The cell and the transitions picked belong to the layer left: the fields show
    // transition 0 of the new one.
    m_cell.reset();
    m_bCellPicked = false;
    ShowFirstTransitions();
  }
  ShowLayer();
}

void C3DLayerEditor::StepLayer(int nDelta) {
  m_nLayer = m_pDoc->m_n3DLayer - nDelta;
  SelectTypedLayer();
}

void C3DLayerEditor::ApplyThickness() {
  if (!IsRecord(m_nLayer)) return;
  const CrossedRecordRef r = FindLayerRecord(*m_pDoc, m_nLayer);
  // A thickness that is no finite number is not stored (the document could not be
  // opened again): the field shows the stored one.
  if (!std::isfinite(m_dThickness)) {
    m_dThickness = m_pDoc->m_ar3DLayers.at(r.Thickness());
    return;
  }
  if (m_dThickness < 0) m_dThickness = 0.0;
  m_pDoc->m_ar3DLayers.at(r.Thickness()) = m_dThickness;
  Modified();
}

void C3DLayerEditor::ApplyCount(bool bY) {
  if (!IsRecord(m_nLayer)) return;
  const CrossedRecordRef r = FindLayerRecord(*m_pDoc, m_nLayer);
  const std::vector<double>& ar = m_pDoc->m_ar3DLayers;
  int& g = bY ? m_nYTransition : m_nXTransition;
  std::string& text = bY ? m_strYTransition : m_strXTransition;
  const int nCount = bY ? r.nY : r.nX;
  if (g >= 0 && g <= nCount) {
    const std::size_t lower = bY ? r.YEdge(g) : r.XEdge(g);
    text = IntervalText(ar.at(lower), ar.at(lower + 1));
  } else {
    g = nCount;
    text = kit::Format("%1i", nCount);
  }
}

void C3DLayerEditor::ApplyYCount() { ApplyCount(true); }
void C3DLayerEditor::ApplyXCount() { ApplyCount(false); }

bool C3DLayerEditor::ApplyPosition(bool bY) {
  if (!IsRecord(m_nLayer)) return true;
  const CrossedRecordRef r = FindLayerRecord(*m_pDoc, m_nLayer);
  std::vector<double>& ar = m_pDoc->m_ar3DLayers;
  const int g = bY ? m_nYTransition : m_nXTransition;
  const int nCount = bY ? r.nY : r.nX;
  // The closing fraction never moves; nor does a transition the record does not have.
  if (g < 0 || g >= nCount) return false;
  const std::size_t lower = bY ? r.YEdge(g) : r.XEdge(g);
  double& position = bY ? m_dYPosition : m_dXPosition;
  std::string& text = bY ? m_strYTransition : m_strXTransition;
  if (ar.at(lower) < position && position < ar.at(lower + 2)) {
    ar.at(lower + 1) = position;
    text = IntervalText(ar.at(lower), position);
    Modified();
  } else {
    position = ar.at(lower + 1);
    kit::MessageBox("ERROR: value entered exceeds nearest neighbor bounds", "NIMBREL ERROR",
                    kit::MB_OK);
    text = kit::Format("%1.12g", position);
  }
  return true;
}

bool C3DLayerEditor::ApplyYPosition() { return ApplyPosition(true); }
bool C3DLayerEditor::ApplyXPosition() { return ApplyPosition(false); }

bool C3DLayerEditor::DeleteLayer() {
  if (!IsRecord(m_nLayer)) return false;
  DeleteLayerRecord(*m_pDoc, m_nLayer);
  m_cell.reset();
  SetCurrentLayer(m_nLayer - 1);
  ShowLayer();
  ShowFirstTransitions();  // not the deleted layer's
  RefreshMaterialLabel();
  Modified();
  return true;
}

bool C3DLayerEditor::ApplyMaterial(int nModelType, int nModelEntry) {
  m_nModelType = nModelType;
  m_nModelEntry = nModelEntry;
  RefreshMaterialLabel();
  if (!m_bCellPicked || !m_cell) return false;
  const CellRef cell = *m_cell;
  m_cell.reset();
  m_bCellPicked = false;
  if (!IsRecord(cell.nLayer)) return false;
  const CrossedRecordRef r = FindLayerRecord(*m_pDoc, cell.nLayer);
  if (cell.nY < 0 || cell.nY > r.nY || cell.nX < 0 || cell.nX > r.nX) return false;
  const std::size_t c = r.Cell(cell.nY, cell.nX);
  m_pDoc->m_ar3DLayers.at(c + 1);  // the whole cell lies inside the array
  m_pDoc->m_ar3DLayers.at(c) = nModelType;
  m_pDoc->m_ar3DLayers.at(c + 1) = nModelEntry;
  Modified();
  return true;
}

void C3DLayerEditor::LButtonDown(bool bInside, double xf, double yf, double dTolerance) {
  if (!bInside || m_bButtonDown || !IsRecord(m_nLayer)) return;
  const CrossedRecordRef r = FindLayerRecord(*m_pDoc, m_nLayer);
  const std::vector<double>& ar = m_pDoc->m_ar3DLayers;
  m_bButtonDown = true;
  m_nDragY = m_nDragX = -1;
  m_cell.reset();
  m_dDragYLow = m_dDragYHigh = m_dDragXLow = m_dDragXHigh = 0.0;
  for (int j = 0; j < r.nX; ++j) {
    if (std::fabs(xf - ar.at(r.XEdge(j + 1))) < dTolerance) {
      m_dDragXLow = ar.at(r.XEdge(j));
      m_dDragXHigh = ar.at(r.XEdge(j + 2));
      m_bDragging = true;
      m_nDragX = j;
      m_nXTransition = j;
    }
  }
  for (int i = 0; i < r.nY; ++i) {
    if (std::fabs(yf - ar.at(r.YEdge(i + 1))) < dTolerance) {
      m_dDragYLow = ar.at(r.YEdge(i));
      m_dDragYHigh = ar.at(r.YEdge(i + 2));
      m_bDragging = true;
      m_nDragY = i;
      m_nYTransition = i;
    }
  }
}

bool C3DLayerEditor::MouseMove(bool bInside, double xf, double yf) {
  if (!m_bButtonDown || !bInside || !m_bDragging || !IsRecord(m_nLayer)) return false;
  m_dYPosition = yf;
  m_dXPosition = xf;
  const CrossedRecordRef r = FindLayerRecord(*m_pDoc, m_nLayer);
  std::vector<double>& ar = m_pDoc->m_ar3DLayers;
  bool bChanged = false;
  if (m_nDragX >= 0 && m_nDragX < r.nX && m_dDragXLow < xf && xf < m_dDragXHigh) {
    ar.at(r.XEdge(m_nDragX + 1)) = xf;
    bChanged = true;
  }
  if (m_nDragY >= 0 && m_nDragY < r.nY && m_dDragYLow < yf && yf < m_dDragYHigh) {
    ar.at(r.YEdge(m_nDragY + 1)) = yf;
    bChanged = true;
  }
  if (bChanged) Modified();
  return bChanged;
}

void C3DLayerEditor::LButtonUp(bool bInside, double xf, double yf) {
  m_bCellPicked = true;
  const int n = LayerCount();
  if (m_nLayer == 0 || m_nLayer == n + 1) {
    const CRefractiveIndexProp& prop = m_nLayer == 0 ? m_pDoc->m_propSubstrate
                                                     : m_pDoc->m_propSuperstrate;
    m_nModelType = prop.m_nModelType;
    m_nModelEntry = prop.m_nModelEntry;
    m_cell.reset();
  } else if (IsRecord(m_nLayer) && bInside) {
    const CrossedRecordRef r = FindLayerRecord(*m_pDoc, m_nLayer);
    const std::vector<double>& ar = m_pDoc->m_ar3DLayers;
    m_dXPosition = xf;
    m_dYPosition = yf;
    // The interval under the pointer: the number of fractions strictly below it.
    int g = 0;
    for (int i = 0; i <= r.nY; ++i)
      if (ar.at(r.YEdge(i + 1)) < yf) ++g;
    int w = 0;
    for (int j = 0; j <= r.nX; ++j)
      if (ar.at(r.XEdge(j + 1)) < xf) ++w;
    g = std::min(g, r.nY);
    w = std::min(w, r.nX);
    m_nYTransition = g;
    if (r.nY != 0) {
      m_strYTransition = IntervalText(ar.at(r.YEdge(g)), ar.at(r.YEdge(g + 1)));
      m_dYPosition = ar.at(r.YEdge(g + 1));
    } else {
      m_dYPosition = 0.0;
    }
    m_nXTransition = w;
    if (r.nX != 0) {
      m_strXTransition = IntervalText(ar.at(r.XEdge(w)), ar.at(r.XEdge(w + 1)));
      m_dXPosition = ar.at(r.XEdge(w + 1));
    } else {
      m_dXPosition = 0.0;
    }
    m_cell = CellRef{m_nLayer, g, w};
    const std::size_t c = r.Cell(g, w);
    m_nModelType = ToInt(ar.at(c), 0);
    m_nModelEntry = ToInt(ar.at(c + 1), -1);
  } else if (IsRecord(m_nLayer) && m_bButtonDown) {
    // Released outside the picture: the drag ends where the transition last was, and
    // the fields, which followed the pointer, show the selected transitions again.
    ShowSelectedTransitions();
  }
  m_bButtonDown = false;
  m_bDragging = false;
  RefreshMaterialLabel();
}

// ---- generators ------------------------------------------------------------------------

bool C3DLayerEditor::Insert(const GeneratedRecords& records, int nExtraTail) {
  if (records.nRecords <= 0) return false;
  // New records keep the rule the document is loaded by (a thickness that is no finite
  // number, say, would make a document that cannot be opened again).
  std::string why;
  if (!CheckLayerRecordsFrom(records.values, 0, records.nRecords, false, &why,
                             RecordCells::ModelEntries)) {
    kit::AfxMessageBox("The new layers cannot be inserted: " + why, kit::MB_ICONEXCLAMATION);
    return false;
  }
  InsertLayerRecords(*m_pDoc, m_nLayer, records.values, records.nRecords, nExtraTail);
  m_cell.reset();
  SetCurrentLayer(std::min(m_nLayer + records.nRecords, LayerCount()));
  ShowLayer();
  ShowFirstTransitions();
  // The generators may have added materials; the label is read from the lists as
  // they now are.
  RefreshMaterialLabel();
  Modified();
  return true;
}

namespace {

bool Fits(const CNimbrelV50Doc& doc, std::int64_t nSize, std::int64_t nCells) {
  std::string why;
  if (CrossedRecordsFit(doc, nSize, nCells, &why)) return true;
  kit::AfxMessageBox(why, kit::MB_ICONEXCLAMATION);
  return false;
}

}  // namespace

bool C3DLayerEditor::InsertNxM(int nY, int nX, ModelEntry m1, ModelEntry m2) {
  if (nY < 0 || nX < 0) return false;
  const std::int64_t size = CrossedSizeSum(NxMRecordsSize(nY, nX), 2);
  if (!Fits(*m_pDoc, size, (std::int64_t{nY} + 1) * (std::int64_t{nX} + 1))) return false;
  return Insert(MakeNxMRecord(nY, nX, m1, m2), 2);
}

bool C3DLayerEditor::InsertHolographic(const HolographicParams& params) {
  if (params.nLayers <= 0) return false;
  const std::int64_t size = HolographicRecordsSize(params.nSteps, params.nLayers);
  const std::int64_t S = HolographicSteps(params.nSteps);
  if (!Fits(*m_pDoc, size, size == INT64_MAX ? INT64_MAX : (S + 1) * (S + 1))) return false;
  std::string why;
  const GeneratedRecords records =
      MakeHolographicRecords(params, m_pDoc->m_dWavelength, *m_pMaterials, &why);
  if (records.nRecords == 0) {
    // A stack the generator cannot build from the dialog's values: an error, as the
    // graphical editor's hologram tools show theirs.
    ShowToolRefusal(why);
    return false;
  }
  return Insert(records, 0);
}

bool C3DLayerEditor::InsertSine(int nLayers, double dThickness, ModelEntry m1, ModelEntry m2) {
  const std::int64_t size = SineRecordsSize(nLayers);
  if (!Fits(*m_pDoc, size, 9)) return false;
  return Insert(MakeSineRecords(nLayers, dThickness, m1, m2), 0);
}

// ---- version-4 import ----------------------------------------------------------------

bool C3DLayerEditor::ImportV4(const CNimbrel40Doc& v4, std::string* pWhy) {
  auto refuse = [&](const std::string& why) {
    if (pWhy) *pWhy = why;
    return false;
  };
  std::string why;
  if (!CheckV4Settings(v4, &why)) return refuse(why);
  const double dPeriodY = V4UnitFactor(v4) * v4.m_dPeriodY;
  if (!CheckV4Length("Y period", params::Field::Period, dPeriodY, &why)) return refuse(why);

  // The records without the file's last element, cut after the last record and given a
  // tail of zeros for the record walk.
  const int n = v4.m_nLayers;
  if (n < 0 || v4.m_arLayerData.empty())
    return refuse("Unexpected file format.\nNo layer records.");
  std::vector<double> ar(v4.m_arLayerData.begin(), v4.m_arLayerData.end() - 1);
  if (!CheckLayerRecords(ar, n, false, &why, RecordCells::Indices))
    return refuse("Unexpected file format.\n" + why);
  std::size_t end = 1;
  for (int k = 1; k <= n; ++k) end += static_cast<std::size_t>(ar.at(end));
  const std::size_t tail = std::max<std::size_t>(6, ar.size() - std::min(end, ar.size()));
  ar.resize(end);
  ar.insert(ar.end(), tail, 0.0);

  // Boundary media.
  CRefractiveIndexProp sub = m_pDoc->m_propSubstrate;
  CRefractiveIndexProp sup = m_pDoc->m_propSuperstrate;
  V4BoundaryMedia(v4, *m_pMaterials, sub, sup);

  // Cells: a selection record linked to the cell's first value, else the nearest
  // constant index of its stored (n, k).
  std::size_t s = 1;
  for (int k = 1; k <= n; ++k) {
    CrossedRecordRef r;
    r.s = s;
    r.nY = ToInt(ar.at(s + 2), 0);  // checked above
    r.nX = ToInt(ar.at(s + static_cast<std::size_t>(r.nY) + 5), 0);
    for (int i = 0; i <= r.nY; ++i)
      for (int j = 0; j <= r.nX; ++j) {
        const std::size_t c = r.Cell(i, j);
        int type = MODEL_CONSTANT;
        int entry = 0;
        V4CellMaterial(v4, *m_pMaterials, c, ar.at(c), ar.at(c + 1), type, entry);
        ar.at(c) = type;
        ar.at(c + 1) = entry;
      }
    s += static_cast<std::size_t>(ar.at(s));
  }

  // The records as the document will hold them pass the document's own check, so that
  // what was imported can be shown, edited and run; only then is anything taken over.
  if (!CheckLayerRecords(ar, n, true, &why)) return refuse("Unexpected file format.\n" + why);

  CNimbrelV50Doc& d = *m_pDoc;
  CopyV4Settings(v4, d);
  d.m_dPeriodY = dPeriodY;
  m_dYPeriod = dPeriodY;
  d.m_propSubstrate = sub;
  d.m_propSuperstrate = sup;
  d.m_ar3DLayers = std::move(ar);
  d.m_n3DLayers = n;
  m_cell.reset();
  m_bCellPicked = false;
  SetCurrentLayer(d.m_n3DLayer);
  ShowLayer();
  ShowFirstTransitions();
  RefreshMaterialLabel();
  Modified();
  return true;
}

void C3DLayerEditor::ShowFirstTransitions() {
  m_nYTransition = 0;
  m_nXTransition = 0;
  ShowSelectedTransitions();
}

void C3DLayerEditor::ShowSelectedTransitions() {
  m_strYTransition.clear();
  m_strXTransition.clear();
  m_dYPosition = 0.0;
  m_dXPosition = 0.0;
  if (!IsRecord(m_nLayer)) return;
  const CrossedRecordRef r = FindLayerRecord(*m_pDoc, m_nLayer);
  const std::vector<double>& ar = m_pDoc->m_ar3DLayers;
  const int g = m_nYTransition = std::clamp(m_nYTransition, 0, r.nY);
  const int w = m_nXTransition = std::clamp(m_nXTransition, 0, r.nX);
  m_strYTransition = IntervalText(ar.at(r.YEdge(g)), ar.at(r.YEdge(g + 1)));
  m_dYPosition = ar.at(r.YEdge(g + 1));
  m_strXTransition = IntervalText(ar.at(r.XEdge(w)), ar.at(r.XEdge(w + 1)));
  m_dXPosition = ar.at(r.XEdge(w + 1));
}

void C3DLayerEditor::ImportNM4() {
  CNimbrel40Doc v4;
  if (!AskAndReadV4File(v4)) return;
  std::string error;
  if (!ImportV4(v4, &error)) kit::AfxMessageBox(error, kit::MB_ICONEXCLAMATION);
}

// ---- the picture -----------------------------------------------------------------------

std::vector<CLayerPictureRect> Layout3DLayerPicture(CNimbrelV50Doc& doc, int nWidth, int nHeight) {
  std::vector<CLayerPictureRect> out;
  const int n = doc.m_n3DLayers;
  const int layer = doc.m_n3DLayer;
  auto add = [&](int l, int t, int r, int b, int type, int entry) {
    CLayerPictureRect rc{l, t, r, b, 0, 0};
    GetMaterialColors(doc, type, entry, rc.crBack, rc.crHatch);
    out.push_back(rc);
  };
  if (layer == 0 || layer == n + 1) {
    const CRefractiveIndexProp& p = layer == 0 ? doc.m_propSubstrate : doc.m_propSuperstrate;
    add(0, 0, nWidth, nHeight, p.m_nModelType, p.m_nModelEntry);
    return out;
  }
  if (layer < 1 || layer > n) return out;
  try {
    const CrossedRecordRef r = FindLayerRecord(doc, layer);
    const std::vector<double>& ar = doc.m_ar3DLayers;
    ar.at(r.Cell(r.nY, r.nX) + 1);  // the whole record lies inside the array
    out.reserve((static_cast<std::size_t>(r.nY) + 1) * (static_cast<std::size_t>(r.nX) + 1));
    int top = 0;
    for (int i = 0; i <= r.nY; ++i) {
      const int bottom = static_cast<int>(nHeight * ar.at(r.YEdge(i + 1)));
      int left = 0;
      for (int j = 0; j <= r.nX; ++j) {
        const int right = static_cast<int>(nWidth * ar.at(r.XEdge(j + 1)));
        const std::size_t c = r.Cell(i, j);
        add(left, top, right, bottom, ToInt(ar.at(c), 0), ToInt(ar.at(c + 1), -1));
        left = right;
      }
      top = bottom;
    }
  } catch (const std::out_of_range&) {
    out.clear();
  }
  return out;
}
