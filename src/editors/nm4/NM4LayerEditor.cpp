/*
 * Edits a document's layer stack in place and keeps the selection that goes with it: current
 * layer, transition, edges and range text. Operations on a single layer fetch it through
 * GetCurrentLayer, whose null result makes them leave the stack alone for the substrate, the
 * superstrate and numbers beyond. Edges are recomputed from the block widths before use, except in
 * a drag, where DragTo relies on those BeginDrag computed. Operations that change the document
 * finish through Modified, and those that change the current layer also go through
 * RefreshForNewLayer.
 */
#include "editors/nm4/NM4LayerEditor.h"

#include <algorithm>

#include "kit/text/CText.h"

namespace {
// The range texts (copied from strings, which also keeps GCC 12's -Wrestrict quiet).
const std::string kBlank = " ";
const std::string kUniform = "uniform";
const std::string kSubstrate = "substrate";
const std::string kSuperstrate = "superstrate";
}  // namespace

std::vector<double> ComputeEdges(const CGratingLayerStructure& layer) {
  // Widths 0.25, 0.5 and 0.25 give 0, 0.25, 0.75 and 1. The last edge is simply the sum of the
  // widths; nothing scales it to 1.
  std::vector<double> edges;
  edges.reserve(layer.m_arWidth.size() + 1);
  edges.push_back(0.0);
  for (double w : layer.m_arWidth) edges.push_back(edges.back() + w);
  return edges;
}

int CNM4LayerEditor::GetLayerCount() const {
  return m_pDoc ? static_cast<int>(m_pDoc->m_arLayers.size()) : 0;
}

CGratingLayerStructure* CNM4LayerEditor::GetCurrentLayer() {
  const int n = GetLayerCount();
  if (m_nCurrentLayer < 1 || m_nCurrentLayer > n) return nullptr;
  // This points into m_arLayers, so inserting or erasing layers can invalidate it; fetch it again
  // afterwards.
  return &m_pDoc->m_arLayers.at(static_cast<std::size_t>(m_nCurrentLayer - 1));
}

void CNM4LayerEditor::ComputeEdges() {
  const CGratingLayerStructure* layer = GetCurrentLayer();
  // The leading :: is needed to reach the free function, which the member of the same name hides
  // here.
  m_arEdges = layer ? ::ComputeEdges(*layer) : std::vector<double>();
}

int CNM4LayerEditor::GetMaxTransition() const {
  int nMax = 1000;
  const int n = GetLayerCount();
  // A layer of 1501 blocks raises the limit from 1000 to 1500.
  if (m_nCurrentLayer >= 1 && m_nCurrentLayer <= n)
    nMax = std::max(nMax, m_pDoc->m_arLayers[static_cast<std::size_t>(m_nCurrentLayer - 1)]
                                  .GetBlockCount() - 1);
  return nMax;
}

int CNM4LayerEditor::GetMaxLayer() const { return std::max(1000, GetLayerCount() + 1); }

void CNM4LayerEditor::RefreshForNewLayer() {
  const int n = GetLayerCount();
  m_nPictureLayer = m_nCurrentLayer;
  const CGratingLayerStructure* layer = GetCurrentLayer();
  m_dThickness = layer ? layer->m_dThickness : 0.0;
  m_strRange = kBlank;
  if (m_nCurrentLayer == 0) m_strRange = kSubstrate;
  else if (m_nCurrentLayer == n + 1) m_strRange = kSuperstrate;
  m_nTransition = 0;
}

void CNM4LayerEditor::ReloadFromDocument() {
  const CGratingLayerStructure* layer = GetCurrentLayer();
  if (!layer) {
    RefreshForNewLayer();
    return;
  }
  m_nPictureLayer = m_nCurrentLayer;
  m_dThickness = layer->m_dThickness;
  const int b = layer->GetBlockCount();
  if (m_nTransition >= 1) UpdateLayerControls();  // limits it and shows its range
  if (b >= 2) {
    ComputeEdges();
    // With no transition selected this shows the position of transition 1, the one ApplyPosition
    // would move, since UpdateLayerControls raises 0 to 1.
    m_dPosition = m_arEdges.at(static_cast<std::size_t>(std::clamp(m_nTransition, 1, b - 1)));
  }
}

void CNM4LayerEditor::StepLayer(int nDelta) {
  // A positive delta moves down the stack: from layer 2, a delta of -1 leads to layer 3.
  const long next = static_cast<long>(m_nCurrentLayer) - nDelta;
  m_nCurrentLayer = static_cast<int>(std::clamp<long>(next, 0, GetLayerCount() + 1));
  RefreshForNewLayer();
}

void CNM4LayerEditor::UpdateLayerControls() {
  const int n = GetLayerCount();
  m_nPictureLayer = m_nCurrentLayer;
  if (const CGratingLayerStructure* layer = GetCurrentLayer()) {
    const int b = layer->GetBlockCount();
    ComputeEdges();
    if (b == 0) {
      // A layer without blocks has no transition and nothing to show.
      m_nTransition = 0;
      m_strRange = kBlank;
    } else {
      // The order of min and max matters: in a layer of one block the upper limit is 0, yet the
      // result is 1, where std::clamp would get reversed bounds. In a layer of four blocks, 9
      // becomes 3.
      m_nTransition = std::max(std::min(m_nTransition, b - 1), 1);
      if (b == 1)
        m_strRange = kUniform;
      else
        m_strRange = kit::Format("%1.12g : %1.12g", m_arEdges.at(m_nTransition - 1),
                                 m_arEdges.at(m_nTransition + 1));
    }
  } else if (m_nCurrentLayer == 0) {
    m_strRange = kSubstrate;
    m_nTransition = 0;
  } else if (m_nCurrentLayer == n + 1) {
    m_strRange = kSuperstrate;
    m_nTransition = 0;
  }
}

bool CNM4LayerEditor::ApplyPosition() {
  // This brings the selected transition into 1 .. b - 1, which makes the edges t - 1 and t + 1
  // used below exist.
  UpdateLayerControls();
  CGratingLayerStructure* layer = GetCurrentLayer();
  if (!layer || layer->GetBlockCount() < 2) return false;
  ComputeEdges();
  const int t = m_nTransition;
  const double p = m_dPosition;
  const double left = m_arEdges.at(t - 1);
  const double right = m_arEdges.at(t + 1);
  // Written as a negation so that a NaN position is refused too. The strict bounds keep both new
  // widths above zero.
  if (!(left < p && p < right)) return false;
  // Where the transition already is: nothing moves. Writing would give the two blocks
  // the differences of the running sums, which need not be their exact widths.
  if (p == m_arEdges.at(t)) return false;
  // Only the two blocks beside the transition change and their sum stays, so the other edges do
  // not move. With edges 0, 0.25, 0.75 and 1, moving transition 1 to 0.4 gives widths 0.4 and
  // 0.35.
  layer->m_arWidth.at(t - 1) = p - left;
  layer->m_arWidth.at(t) = right - p;
  Modified();
  return true;
}

bool CNM4LayerEditor::ApplyThickness() {
  m_nPictureLayer = m_nCurrentLayer;
  CGratingLayerStructure* layer = GetCurrentLayer();
  if (!layer) return false;
  layer->m_dThickness = m_dThickness;
  Modified();
  return true;
}

bool CNM4LayerEditor::BeginDrag(double f, double dTolerance) {
  if (m_bDragging) return false;
  m_nDragTransition = 0;
  const CGratingLayerStructure* layer = GetCurrentLayer();
  if (!layer) return false;
  ComputeEdges();
  const int b = layer->GetBlockCount();
  for (int i = 1; i <= b - 1; ++i) {
    // The loop goes on after a match, so a later one replaces it: with transitions at 0.50 and
    // 0.51, a tolerance of 0.02 and f = 0.50, the one at 0.51 is picked.
    if (m_arEdges[i] - dTolerance < f && f < m_arEdges[i] + dTolerance) {
      m_nDragTransition = i;
      m_dPosition = f;
      m_nTransition = i;
    }
  }
  if (m_nDragTransition == 0) return false;
  m_strRange = kit::Format("%1.12g : %1.12g", m_arEdges[m_nDragTransition - 1],
                           m_arEdges[m_nDragTransition + 1]);
  m_bDragging = 1;
  return true;
}

bool CNM4LayerEditor::DragTo(double f) {
  if (!m_bDragging || m_nDragTransition < 1) return false;
  const int i = m_nDragTransition;
  m_nTransition = i;
  // The position field follows the pointer even when the move is refused below; the widths then
  // stay at the last accepted place.
  m_dPosition = f;
  CGratingLayerStructure* layer = GetCurrentLayer();
  if (!layer || static_cast<std::size_t>(i + 1) >= m_arEdges.size()) return false;
  // The neighbours' edges from the click remain right during the drag, because moving transition i
  // leaves edges i - 1 and i + 1 where they were.
  const double left = m_arEdges[i - 1];
  const double right = m_arEdges[i + 1];
  if (!(left < f && f < right)) return false;
  layer->m_arWidth.at(i - 1) = f - left;
  layer->m_arWidth.at(i) = right - f;
  Modified();
  return true;
}

void CNM4LayerEditor::EndDrag() { m_bDragging = 0; }

int CNM4LayerEditor::BlockAt(double f) {
  if (!GetCurrentLayer()) return -1;
  ComputeEdges();
  for (std::size_t j = 0; j + 1 < m_arEdges.size(); ++j)
    if (m_arEdges[j] < f && f < m_arEdges[j + 1]) return static_cast<int>(j);
  return -1;
}

bool CNM4LayerEditor::SetBlockMaterial(int nBlock, int nModelType, int nModelEntry) {
  CGratingLayerStructure* layer = GetCurrentLayer();
  if (!layer || nBlock < 0) return false;
  const auto j = static_cast<std::size_t>(nBlock);
  // A block number past the end makes at() throw std::out_of_range; only a negative number or no
  // current layer returns false.
  layer->m_arModelType.at(j) = nModelType;
  layer->m_arModelEntry.at(j) = nModelEntry;
  Modified();
  return true;
}

bool CNM4LayerEditor::DelCurrent() {
  if (!GetCurrentLayer()) return false;
  m_pDoc->m_arLayers.erase(m_pDoc->m_arLayers.begin() + (m_nCurrentLayer - 1));
  // Lowered only after the erase, which still needs the old number. Deleting layer 1 makes the
  // substrate current.
  --m_nCurrentLayer;
  Modified();
  RefreshForNewLayer();
  return true;
}

void CNM4LayerEditor::DelAll() {
  if (m_pDoc && !m_pDoc->m_arLayers.empty()) {
    m_pDoc->m_arLayers.clear();
    Modified();
  }
  m_nCurrentLayer = 0;
  RefreshForNewLayer();
}

int CNM4LayerEditor::GetInsertionIndex() const {
  // Layer k is stored at k - 1, so index k is the slot just above it. The substrate gives the
  // bottom of the stack, and the superstrate is limited to n, the end.
  return std::clamp(m_nCurrentLayer, 0, GetLayerCount());
}

void CNM4LayerEditor::AddLayers(const std::vector<CGratingLayerStructure>& records,
                                bool bSetCurrent) {
  if (!m_pDoc) return;
  const int nOld = GetLayerCount();
  int index = GetInsertionIndex();
  // Compared before the next line overwrites the current layer; afterwards the two would always be
  // equal.
  bool bRefresh = bSetCurrent && m_nCurrentLayer != index;
  if (bSetCurrent) m_nCurrentLayer = index;
  auto& layers = m_pDoc->m_arLayers;
  for (const CGratingLayerStructure& record : records) {
    if (m_bAddOnTop) {
      layers.push_back(record);
    } else {
      layers.insert(layers.begin() + index, record);
      // Moving on keeps the records in order: inserting A and B at index 1 of L1, L2 gives L1, A,
      // B, L2.
      ++index;
    }
  }
  // The old count tells what the current number meant before the stack grew. With three layers the
  // superstrate is 4, and after adding two it becomes 6; a current number of 5 now names a layer
  // and needs a refresh.
  if (!records.empty()) {
    Modified();
    // The new layers all lie below the superstrate: a current superstrate stays the
    // current one, and a number beyond it may now name a layer.
    if (m_nCurrentLayer == nOld + 1)
      m_nCurrentLayer = GetLayerCount() + 1;
    else if (m_nCurrentLayer > nOld + 1)
      bRefresh = true;
  }
  if (bRefresh) RefreshForNewLayer();
  m_nPictureLayer = m_nCurrentLayer;
}

void CNM4LayerEditor::Modified() {
  if (m_pDoc) m_pDoc->SetModifiedFlag(true);
}
