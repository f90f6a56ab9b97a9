/*
 * Sets up, saves, opens and checks the grating document, and answers colour lookups from its two
 * colour maps. A save runs Store into a memory buffer, writes that buffer to disk and then lets
 * FinishStored adjust the open document. An open goes through ReadDocumentFile to Serialize, which
 * loads a second document, checks it and moves its contents into this one, so a bad file stops
 * before this document is touched. Store and Load are mirror images joined by row order alone, so
 * a change to one needs the same change in the other. Observers hear of a save before anything is
 * written, and of the settings reset once a save or open has gone through.
 */
#include "shell/NimbrelV50Doc.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "materials/Materials.h"
#include "shell/DocumentSize.h"
#include "shell/LayerRecordCheck.h"
#include "solver/Memory.h"

namespace {

// Each property record: the schema 1, then model type, entry index and update flag,
// all 32-bit integers. The schema is ignored when reading.
constexpr std::int32_t kPropSchema = 1;
constexpr std::size_t kPropRecordSize = 16;

void WriteProp(kit::ArchiveWriter& w, const CRefractiveIndexProp& prop) {
  w.WriteI32(kPropSchema);
  w.WriteI32(prop.m_nModelType);
  w.WriteI32(prop.m_nModelEntry);
  w.WriteI32(prop.m_bUpdateRefractiveIndex);
}

void ReadProp(kit::ArchiveReader& r, CRefractiveIndexProp& prop) {
  // The schema is read and dropped to move the reader on by four bytes; without this call the
  // model type would receive the schema's 1 and every later field would be shifted.
  r.ReadI32();
  prop.m_nModelType = r.ReadI32();
  prop.m_nModelEntry = r.ReadI32();
  prop.m_bUpdateRefractiveIndex = r.ReadI32();
}

// The count goes out through WriteCount, whereas the colour maps and the layer stack use a plain
// 32-bit count. Their readers differ in the same way (ReadIntArray against ReadPlainCount), so the
// two forms cannot be swapped on one side alone.
void WriteInts(kit::ArchiveWriter& w, const std::vector<int>& v) {
  w.WriteCount(v.size());
  for (int x : v) w.WriteI32(x);
}

std::vector<int> ReadInts(kit::ArchiveReader& r) {
  const std::vector<std::int32_t> raw = r.ReadIntArray();
  return std::vector<int>(raw.begin(), raw.end());
}

// The map is not const because CRefIdxColors::Serialize serves both directions and may therefore
// modify the stop it is called on.
void WriteColorMap(kit::ArchiveWriter& w, std::vector<CRefIdxColors>& map) {
  w.WriteI32(static_cast<std::int32_t>(map.size()));
  kit::Archive ar(w);
  for (auto& stop : map) stop.Serialize(ar);
}

// Appends to the map and does not empty it; Load clears both maps before calling this.
void ReadColorMap(kit::ArchiveReader& r, std::vector<CRefIdxColors>& map) {
  const std::int32_t n = r.ReadPlainCount(CRefIdxColors::kRecordSize);
  kit::Archive ar(r);
  for (std::int32_t i = 0; i < n; ++i) {
    CRefIdxColors stop;
    stop.Serialize(ar);
    map.push_back(stop);
  }
}

// Red sits in the lowest byte, so hex colours read as blue, green, red: 0x32FAFA is red 250, green
// 250, blue 50.
int Red(COLORREF c) { return static_cast<int>(c & 0xFF); }
int Green(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// Expects the stops in ascending m_dIndex. With the default real map, 1.25 lies halfway between
// 0xFFFFFF at 1.0 and 0x32FAFA at 1.5, so t is 0.5: red and green go from 255 towards 250 and
// truncate to 252, blue goes from 255 towards 50 and truncates to 152, giving 0x98FCFC.
COLORREF LookUpColor(const std::vector<CRefIdxColors>& map, double value, COLORREF emptyColor) {
  if (map.empty()) return emptyColor;
  // NaN needs its own test because it compares false with both end stops. It would pass the two
  // clamps, and in a map of one stop the access to lower + 1 below would throw.
  if (std::isnan(value) || value <= map.front().m_dIndex) return map.front().m_crColor;
  if (value >= map.back().m_dIndex) return map.back().m_crColor;
  // The last stop strictly below the value; the one after it is at or above it.
  std::size_t lower = 0;
  // The last stop cannot match here, since a value at or above it has already returned. In a map
  // of two or more stops lower + 1 is therefore a valid index.
  for (std::size_t i = 0; i < map.size(); ++i)
    if (map[i].m_dIndex < value) lower = i;
  const CRefIdxColors& lo = map.at(lower);
  const CRefIdxColors& hi = map.at(lower + 1);
  // A map from elsewhere (unsorted or not finite stops) gives a colour between the two
  // stops' colours, never a conversion of a NaN or an out-of-range value to int.
  double t = (value - lo.m_dIndex) / (hi.m_dIndex - lo.m_dIndex);
  // The negated comparison also catches a NaN t, which a plain t < 0.0 would let through to the
  // conversion to int.
  if (!(t >= 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  auto channel = [t](int a, int b) {
    if (a == b) return a;
    return static_cast<int>(a + t * (b - a));  // truncation toward zero
  };
  const int r = channel(Red(lo.m_crColor), Red(hi.m_crColor));
  const int g = channel(Green(lo.m_crColor), Green(hi.m_crColor));
  const int b = channel(Blue(lo.m_crColor), Blue(hi.m_crColor));
  return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
         (static_cast<COLORREF>(b & 0xFF) << 16);
}

}  // namespace

CNimbrelV50Doc::CNimbrelV50Doc() = default;
CNimbrelV50Doc::~CNimbrelV50Doc() = default;

// Leaves g_materials.m_bAllowGain alone and sends no event. Serialize and FinishStored call this
// first, then clear that flag, then send WorkingSettingsReset, so that observers reacting to the
// event already find the defaults in both places.
void CNimbrelV50Doc::ResetWorkingSettings() {
  m_dMaxThickness = 0.7;
  m_dRelError = 0.001;
  m_nMethod = 0;
  m_bAllowGain = 0;
  m_nPrecision = 0;
  m_bTraceProRun = 0;
  m_bTraceProInverted = 0;
}

bool CNimbrelV50Doc::OnNewDocument() {
  m_dMaxThickness = 0.7;
  m_nMethod = 0;
  m_bAllowGain = 0;
  m_dRelError = 0.001;
  m_nPrecision = 0;

  // Has to come before the colour stops are added below: they are appended, so calling this on a
  // document already in use would otherwise leave the old stops in front of the new ones.
  DeleteContents();
  m_bModified = false;
  m_strPathName.clear();

  m_dWavelength = 1.0;
  m_dUnitFactor = 1.0;
  m_nUnits = 0;
  m_dPeriod = 1.0;
  m_dPeriodY = 1.0;
  m_dAlpha = 0.0;
  m_dBeta = 0.0;
  m_dTheta = 0.0;
  m_dPhi = 0.0;
  m_dDiagramAngle1 = 10.0;
  m_nOrderSign = 1;
  m_nListingRow = 1;
  m_nListingRows = 20;
  m_nGARow = 1;
  m_nGARows = 20;
  m_nOrders = 5;
  m_bVaryWavelength = m_bVaryTheta = m_bVaryPhi = m_bVaryAlpha = 0;
  m_bVaryBeta = m_bVaryDepth = m_bVaryPeriod = m_bVaryOrders = 0;
  m_dWavelengthStart = 1.0, m_dWavelengthStop = 2.0, m_dWavelengthInc = 0.1;
  m_dThetaStart = 0.0, m_dThetaStop = 88.0, m_dThetaInc = 2.0;
  m_dPhiStart = 0.0, m_dPhiStop = 90.0, m_dPhiInc = 2.0;
  m_dAlphaStart = 0.0, m_dAlphaStop = 90.0, m_dAlphaInc = 2.0;
  m_dBetaStart = 0.0, m_dBetaStop = 45.0, m_dBetaInc = 5.0;
  m_dDepthStart = 0.0, m_dDepthStop = 1.0, m_dDepthInc = 0.1;
  m_dPeriodStart = 1.0, m_dPeriodStop = 2.0, m_dPeriodInc = 0.1;
  m_nOrdersStart = 1, m_nOrdersStop = 5, m_nOrdersInc = 1;

  // The stops are entered in ascending order, as LookUpColor needs.
  m_arRealColorMap.push_back({0.0, 0x000000});
  m_arRealColorMap.push_back({1.0, 0xFFFFFF});
  m_arRealColorMap.push_back({1.5, 0x32FAFA});
  m_arRealColorMap.push_back({2.5, 0xFAFA96});
  m_arRealColorMap.push_back({4.0, 0x321414});
  m_arImagColorMap.push_back({0.0, 0xFAFAFA});
  m_arImagColorMap.push_back({1.0, 0x32FA32});
  m_arImagColorMap.push_back({2.0, 0xFA3232});
  m_arImagColorMap.push_back({15.0, 0x3232FA});

  m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 0);
  m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 0);

  m_arReserved.clear();
  m_arLayers.clear();

  m_dCrossOver = 0.3;
  m_dWeight = 0.7;
  m_pListingParam.reset();
  m_pGAParam.reset();
  m_pAnglesParam.reset();
  m_nMaxIterations = 25;
  m_nRealParams = 3;
  m_nStrategy = 6;
  m_nPopulation = 25;
  m_arGoalOrder.clear();
  m_arGoalType.clear();
  m_arGoalValue.clear();
  m_arGoalWeight.clear();
  // One lower and one upper bound for each of the m_nRealParams free parameters set to 3 above;
  // keep the three values in step.
  m_arParamMin.assign(3, 0.0);
  m_arParamMax.assign(3, 1.0);

  m_n3DLayer = 0;
  m_n3DLayers = 0;
  m_n3DNx = 0;
  m_n3DNy = 0;
  // The number of crossed-grating records is m_n3DLayers, not the length of this array, so twenty
  // zeros with a count of 0 still mean an empty stack.
  m_ar3DLayers.assign(20, 0.0);

  m_bTraceProRun = 0;
  m_bTraceProInverted = 0;
  m_dVerticalScale = 1.0;
  return true;
}

void CNimbrelV50Doc::DeleteContents() {
  m_canvasModel.Reset();
  m_arRealColorMap.clear();
  m_arImagColorMap.clear();
}

// Two flags are combined, so a finished save has to clear both: FinishStored clears the drawing's
// and OnSaveDocument clears m_bModified.
bool CNimbrelV50Doc::IsModified() const { return m_bModified || m_canvasModel.IsModified(); }

// "a/b/grating.nm5" gives "grating.nm5". A path without a slash comes back whole, so a document
// never saved has an empty title.
std::string CNimbrelV50Doc::GetTitle() const {
  const auto slash = m_strPathName.find_last_of('/');
  return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}

COLORREF CNimbrelV50Doc::GetRealColor(double n) const {
  return LookUpColor(m_arRealColorMap, n, 0x64C8C8);
}

COLORREF CNimbrelV50Doc::GetImagColor(double k) const {
  return LookUpColor(m_arImagColorMap, k, 0xFFFFFF);
}

// Ids count upwards from 1 and are not handed out again after a removal, so an old id cannot
// remove an observer added later.
int CNimbrelV50Doc::AddObserver(std::function<void(DocumentEvent)> observer) {
  const int id = m_nNextObserverId++;
  m_observers.emplace_back(id, std::move(observer));
  return id;
}

void CNimbrelV50Doc::RemoveObserver(int id) {
  // An id that is not in the list removes nothing.
  std::erase_if(m_observers, [id](const auto& o) { return o.first == id; });
}

void CNimbrelV50Doc::Notify(DocumentEvent event) {
  // Copy first: an observer may remove itself.
  const auto observers = m_observers;
  // The loop runs over the copy, so an observer removed by an earlier one during this event is
  // still called once more, and one added during it first hears the next event. Whatever a
  // callback captures must live until the loop has ended.
  for (const auto& o : observers)
    if (o.second) o.second(event);
}

// ---------------------------------------------------------------------------------
// Row 17: the diagram angles carry the vertical scale s. With n = trunc(s) and
// f = s - n the whole degrees of the first angle carry 1/n in their fraction and those
// of the second f; the reader gives back f2 + 1/f1. For 1 < s < 2, 1/n would be 1 and
// be lost in the whole degrees, so such a scale goes as 1/s in the first angle and
// nothing in the second, which the same reader turns back into s.
//
// Written as they stand, 1/n and f lose their last bits in the whole degrees, and the
// scale read back drifts a little with every save (5 reads back as 5.00000000000002).
// When that happens the writer picks, among pairs of the same form (a fraction f1 in
// the first angle, the rest s - 1/f1 in the second), one that the same reader turns
// back into s exactly: 1/f1 spread over (max(1, s - 1), s], so that the last bits of
// the two parts meet. Scales up to 1 keep their one rounding (one save, then stable).

namespace {

// Runs the reader's own decoding and drops the angles, so that the encoder compares against
// exactly the scale that Load will compute.
double VerticalScaleFrom(double dA1, double dA2) {
  double s, x, y;
  CNimbrelV50Doc::DecodeVerticalScale(dA1, dA2, s, x, y);
  return s;
}

}  // namespace

// With both angles at 10, a scale of 2.5 gives n = 2 and f = 0.5, hence the pair 10.5 and 10.5,
// read back as 0.5 + 1/0.5 = 2.5. A scale of 1.6 gives 10.625 and 10, read back as 1/0.625. A
// scale of 0.5 gives 10 and 10.5: the first angle has no fraction, so the second holds the whole
// scale.
CNimbrelV50Doc::ScaleCode CNimbrelV50Doc::EncodeVerticalScale(double dScale, double dAngle1,
                                                             double dAngle2) {
  // The whole degrees are made non-negative (-10.5 becomes 11), so an added fraction points away
  // from zero and the reader's trunc can split it off again.
  const double w1 = std::fabs(std::floor(dAngle1));
  const double w2 = std::fabs(std::floor(dAngle2));
  ScaleCode code;
  if (dScale > 1.0 && dScale < 2.0) {
    code = {w1 + 1.0 / dScale, w2};
  } else {
    const double n = std::trunc(dScale);
    const double f = dScale - n;
    // A scale below 1 has n = 0. The test avoids dividing by it and leaves the first angle whole,
    // which the reader takes as "no reciprocal part".
    code = {n != 0.0 ? w1 + 1.0 / n : w1, w2 + f};
  }
  double dError = std::fabs(VerticalScaleFrom(code.dA1, code.dA2) - dScale);
  // Ends here when the simple pair is already exact, or when the search does not apply: scales up
  // to 1 and infinity. Writing !(dScale > 1.0) sends NaN out here as well.
  if (dError == 0.0 || !(dScale > 1.0) || !std::isfinite(dScale)) return code;
  constexpr int kTries = 4096;
  // Limits the candidates for 1/f1 to values above 1, so that f1 stays a true fraction, and within
  // 1 of the scale, so that the rest does too. For a scale of 5 they run from about 4.99988 down
  // to 4.00012; for 1.25 the span is just 0.25.
  const double span = std::min(1.0, dScale - 1.0);
  for (int j = 0; j < kTries && dError != 0.0; ++j) {
    double a1 = w1 + 1.0 / (dScale - (j + 0.5) / kTries * span);
    // Tries the rounded sum and the next double above it, as one step in the last bit of the angle
    // can decide whether the scale comes back exactly.
    for (int k = 0; k < 2; ++k, a1 = std::nextafter(a1, HUGE_VAL)) {
      // The fraction is taken back out of a1 instead of using the reciprocal that went in, because
      // the addition to w1 has dropped its low bits. The rest is then computed from the fraction
      // the reader will really see.
      const double f1 = a1 - w1;
      if (std::trunc(a1) != w1 || !(f1 > 0.0)) continue;
      const double rest = dScale - 1.0 / f1;
      if (!(rest >= 0.0 && rest < 1.0)) continue;
      const double a2 = w2 + rest;
      // A rest just below 1 can round up when added to w2. The reader would then see one degree
      // more and lose the fraction, so such a pair is skipped, as is a1 above.
      if (std::trunc(a2) != w2) continue;
      const double e = std::fabs(VerticalScaleFrom(a1, a2) - dScale);
      // Keeps the closest pair so far, starting from the simple one. If none of the tries is
      // exact, the result is still no worse than the simple pair.
      if (e < dError) {
        dError = e;
        code = {a1, a2};
      }
    }
  }
  return code;
}

// Splits each double into whole degrees and fraction and rebuilds the scale from the two
// fractions: 10.5 and 10.25 give the angles 10 and 10 and the scale 0.25 + 1/0.5 = 2.25.
void CNimbrelV50Doc::DecodeVerticalScale(double dA1, double dA2, double& dScale,
                                         double& dAngle1, double& dAngle2) {
  dAngle1 = std::trunc(dA1);
  dAngle2 = std::trunc(dA2);
  const double f1 = dA1 - dAngle1;
  const double f2 = dA2 - dAngle2;
  dScale = f1 != 0.0 ? f2 + 1.0 / f1 : f2;
  // Two whole angles carry no scale and give 0 here, which becomes 1. Negative results and NaN,
  // possible with odd values in a file, fail the same negated test and become 1 too.
  if (!(dScale > 0.0)) dScale = 1.0;
}

// ---------------------------------------------------------------------------------
// The file

void CNimbrelV50Doc::Serialize(kit::Archive& ar) {
  // Here the archive is the destination, so FinishStored follows at once. OnSaveDocument calls
  // Store and FinishStored itself, because its disk write has to succeed between the two.
  if (ar.IsStoring()) {
    Store(ar.Writer());
    FinishStored();
    return;
  }
  kit::ArchiveReader& r = ar.Reader();
  CNimbrelV50Doc fresh;
  // bad_alloc passes unchanged so that the caller can report lack of memory, and has to be caught
  // ahead of its base std::exception. A CFileFormatError keeps its own text, and other standard
  // exceptions from Load are turned into one.
  try {
    fresh.Load(r);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const CFileFormatError&) {
    throw;
  } catch (const std::exception& e) {
    throw CFileFormatError(e.what());
  }
  // Must precede TakeStoredContents, the first statement that alters this document; after that
  // there is no way back to the old contents.
  fresh.CheckLoaded();
  TakeStoredContents(fresh);
  // The file holds no working settings and TakeStoredContents does not copy them, so they would
  // otherwise carry over from the document open before.
  ResetWorkingSettings();
  g_materials.m_bAllowGain = 0;
  Notify(DocumentEvent::WorkingSettingsReset);
}

void CNimbrelV50Doc::FinishStored() {
  // Same rounding as in EncodeVerticalScale. Applying it to its own result changes nothing, so the
  // next save starts from the same whole degrees.
  m_dDiagramAngle1 = std::fabs(std::floor(m_dDiagramAngle1));
  m_dDiagramAngle2 = std::fabs(std::floor(m_dDiagramAngle2));
  m_canvasModel.SetModified(false);
  ResetWorkingSettings();
  g_materials.m_bAllowGain = 0;
  Notify(DocumentEvent::WorkingSettingsReset);
}

// The numbers at the right mark rows that Load reads back under the same numbers. Nothing written
// here names a field, so a value added, dropped or resized on one side shifts all that follows it
// on the other.
void CNimbrelV50Doc::Store(kit::ArchiveWriter& w) {
  Notify(DocumentEvent::Storing);
  kit::Archive ar(w);
  m_canvasModel.Serialize(ar);                         // 1
  WriteColorMap(w, m_arRealColorMap);                  // 2
  WriteColorMap(w, m_arImagColorMap);                  // 3
  WriteProp(w, m_propSuperstrate);                     // 4
  WriteProp(w, m_propSubstrate);                       // 5
  w.WriteArray(m_arReserved);                          // 6
  w.WriteArray(m_arGoalOrder);                         // 7
  WriteInts(w, m_arGoalType);                          // 8
  // The weights come before the targets in the file, the reverse of the order in which the members
  // are declared.
  w.WriteArray(m_arGoalWeight);                        // 9
  w.WriteArray(m_arGoalValue);                         // 10
  w.WriteArray(m_arParamMin);                          // 11
  w.WriteArray(m_arParamMax);                          // 12
  w.WriteArray(m_ar3DLayers);                          // 13
  w.WriteI32(static_cast<std::int32_t>(m_arLayers.size()));  // 14
  for (auto& layer : m_arLayers) layer.Serialize(ar);
  for (double v : {m_dWavelength, m_dUnitFactor, m_dPeriod, m_dPeriodY, m_dAlpha, m_dBeta,
                   m_dTheta, m_dPhi})                  // 15
    w.WriteDouble(v);
  w.WriteI32(m_nUnits);                                // 16
  const ScaleCode code = EncodeVerticalScale(m_dVerticalScale, m_dDiagramAngle1,
                                             m_dDiagramAngle2);  // 17
  w.WriteDouble(code.dA1);
  w.WriteDouble(code.dA2);
  w.WriteI32(m_nOrderSign);                            // 18
  w.WriteI32(m_nOrders);
  for (int v : {m_bVaryWavelength, m_bVaryTheta, m_bVaryPhi, m_bVaryAlpha, m_bVaryBeta,
                m_bVaryDepth, m_bVaryPeriod, m_bVaryOrders})  // 19
    w.WriteI32(v);
  for (double v : {m_dWavelengthStart, m_dWavelengthStop, m_dWavelengthInc,  // 20
                   m_dThetaStart, m_dThetaStop, m_dThetaInc,
                   m_dPhiStart, m_dPhiStop, m_dPhiInc,
                   m_dAlphaStart, m_dAlphaStop, m_dAlphaInc,
                   m_dBetaStart, m_dBetaStop, m_dBetaInc,
                   m_dDepthStart, m_dDepthStop, m_dDepthInc,
                   m_dPeriodStart, m_dPeriodStop, m_dPeriodInc})
    w.WriteDouble(v);
  for (int v : {m_nOrdersStart, m_nOrdersStop, m_nOrdersInc}) w.WriteI32(v);  // 21
  for (int v : {m_nListingRow, m_nListingRows, m_nGARow, m_nGARows}) w.WriteI32(v);  // 22
  WriteGridParam(w, m_pListingParam.get());            // 23
  WriteGridParam(w, m_pGAParam.get());
  WriteGridParam(w, m_pAnglesParam.get());
  w.WriteDouble(m_dCrossOver);                         // 24
  w.WriteDouble(m_dWeight);
  for (int v : {m_nMaxIterations, m_nRealParams, m_nStrategy, m_nPopulation})  // 25
    w.WriteI32(v);
  // Ny goes before Nx here, unlike in the class; Load uses the same order.
  for (int v : {m_n3DNy, m_n3DNx, m_n3DLayer, m_n3DLayers}) w.WriteI32(v);  // 26
}

// Assigns members while it reads, so an exception halfway leaves them partly filled. That is why
// Serialize calls it on a throwaway document. The values themselves are judged later, in
// CheckLoaded.
void CNimbrelV50Doc::Load(kit::ArchiveReader& r) {
  kit::Archive ar(r);
  m_canvasModel.Serialize(ar);                         // 1
  m_arRealColorMap.clear();
  m_arImagColorMap.clear();
  ReadColorMap(r, m_arRealColorMap);                   // 2
  ReadColorMap(r, m_arImagColorMap);                   // 3
  ReadProp(r, m_propSuperstrate);                      // 4
  ReadProp(r, m_propSubstrate);                        // 5
  m_arReserved = r.ReadDoubleArray();                  // 6
  m_arGoalOrder = r.ReadDoubleArray();                 // 7
  m_arGoalType = ReadInts(r);                          // 8
  m_arGoalWeight = r.ReadDoubleArray();                // 9
  m_arGoalValue = r.ReadDoubleArray();                 // 10
  m_arParamMin = r.ReadDoubleArray();                  // 11
  m_arParamMax = r.ReadDoubleArray();                  // 12
  m_ar3DLayers = r.ReadDoubleArray();                  // 13
  const std::int32_t nLayers = r.ReadPlainCount(CGratingLayerStructure::kMinRecordSize);  // 14
  m_arLayers.clear();
  for (std::int32_t i = 0; i < nLayers; ++i) {
    CGratingLayerStructure layer;
    layer.Serialize(ar);
    m_arLayers.push_back(std::move(layer));
  }
  // The list holds the members' addresses and the loop fills them in that order, which must match
  // the value list in Store. The other pointer lists below work the same way.
  for (double* p : {&m_dWavelength, &m_dUnitFactor, &m_dPeriod, &m_dPeriodY, &m_dAlpha,
                    &m_dBeta, &m_dTheta, &m_dPhi})     // 15
    *p = r.ReadDouble();
  m_nUnits = r.ReadI32();                              // 16
  // Neither double is an angle by itself, so both are read first and then decoded together into
  // the scale and the two angles.
  const double a1 = r.ReadDouble();                    // 17
  const double a2 = r.ReadDouble();
  DecodeVerticalScale(a1, a2, m_dVerticalScale, m_dDiagramAngle1, m_dDiagramAngle2);
  m_nOrderSign = r.ReadI32();                          // 18
  m_nOrders = r.ReadI32();
  for (int* p : {&m_bVaryWavelength, &m_bVaryTheta, &m_bVaryPhi, &m_bVaryAlpha, &m_bVaryBeta,
                 &m_bVaryDepth, &m_bVaryPeriod, &m_bVaryOrders})  // 19
    *p = r.ReadI32();
  for (double* p : {&m_dWavelengthStart, &m_dWavelengthStop, &m_dWavelengthInc,  // 20
                    &m_dThetaStart, &m_dThetaStop, &m_dThetaInc,
                    &m_dPhiStart, &m_dPhiStop, &m_dPhiInc,
                    &m_dAlphaStart, &m_dAlphaStop, &m_dAlphaInc,
                    &m_dBetaStart, &m_dBetaStop, &m_dBetaInc,
                    &m_dDepthStart, &m_dDepthStop, &m_dDepthInc,
                    &m_dPeriodStart, &m_dPeriodStop, &m_dPeriodInc})
    *p = r.ReadDouble();
  for (int* p : {&m_nOrdersStart, &m_nOrdersStop, &m_nOrdersInc}) *p = r.ReadI32();  // 21
  for (int* p : {&m_nListingRow, &m_nListingRows, &m_nGARow, &m_nGARows}) *p = r.ReadI32();  // 22
  m_pListingParam = ReadGridParam(r);                  // 23
  m_pGAParam = ReadGridParam(r);
  m_pAnglesParam = ReadGridParam(r);
  m_dCrossOver = r.ReadDouble();                       // 24
  m_dWeight = r.ReadDouble();
  for (int* p : {&m_nMaxIterations, &m_nRealParams, &m_nStrategy, &m_nPopulation})  // 25
    *p = r.ReadI32();
  for (int* p : {&m_n3DNy, &m_n3DNx, &m_n3DLayer, &m_n3DLayers}) *p = r.ReadI32();  // 26
}

void CNimbrelV50Doc::CheckLoaded() const {
  // Written as !(x > 0) so that NaN is refused along with zero and negative values; the unit
  // factor is tested likewise.
  if (!(m_dPeriod > 0.0)) throw CFileFormatError("period not greater than 0");
  if (!(m_dUnitFactor > 0.0)) throw CFileFormatError("unit factor not greater than 0");
  if (m_nUnits < 0 || m_nUnits > 6) throw CFileFormatError("units selection outside 0..6");
  for (std::size_t i = 0; i < m_arLayers.size(); ++i) {
    // The layer number in the messages counts from 0, the layer next to the substrate.
    const CGratingLayerStructure& l = m_arLayers[i];
    if (!l.HasConsistentBlocks())
      throw CFileFormatError("layer " + std::to_string(i) + ": block arrays of unequal length");
    // The run drivers build the solver's layer vectors from these values unchecked.
    bool finite = std::isfinite(l.m_dThickness);
    for (double w : l.m_arWidth) finite = finite && std::isfinite(w);
    if (!finite) throw CFileFormatError("layer " + std::to_string(i) + ": value not finite");
  }
  // LookUpColor depends on finite stops: a single NaN stop would slip past both of its end clamps.
  // Ascending order is not demanded here, as the lookup limits t for unsorted maps.
  for (const std::vector<CRefIdxColors>* map : {&m_arRealColorMap, &m_arImagColorMap})
    for (const CRefIdxColors& stop : *map)
      if (!std::isfinite(stop.m_dIndex)) throw CFileFormatError("colour map stop not finite");
  for (double v : m_ar3DLayers)
    if (!std::isfinite(v)) throw CFileFormatError("crossed grating: value not finite");
  // The goals are parallel arrays, so one index must be valid in all four. Two orders with one
  // weight, for example, refuse the file.
  const std::size_t nGoals = m_arGoalOrder.size();
  if (m_arGoalType.size() != nGoals || m_arGoalValue.size() != nGoals ||
      m_arGoalWeight.size() != nGoals)
    throw CFileFormatError("goal arrays of unequal length");
  std::string why;
  if (!CheckLayerRecords(m_ar3DLayers, m_n3DLayers, true, &why))
    throw CFileFormatError("crossed grating: " + why);
  // Positions run from 0 to one past the last record: with 2 records 0 to 3 are accepted and 4 is
  // refused. An empty stack allows 0 and 1.
  if (m_n3DLayer < 0 || m_n3DLayer > m_n3DLayers + 1)
    throw CFileFormatError("crossed grating: current layer out of range");
}

// A member added to Store and Load must be added here too, or its loaded value is lost along with
// the temporary document. The results grid, view pointers, observers, path and modified flag are
// left alone on purpose of the open: they belong to the document on screen, not to the file.
void CNimbrelV50Doc::TakeStoredContents(CNimbrelV50Doc& from) {
  m_canvasModel = std::move(from.m_canvasModel);
  m_pListingParam = std::move(from.m_pListingParam);
  m_pGAParam = std::move(from.m_pGAParam);
  m_pAnglesParam = std::move(from.m_pAnglesParam);
  m_dWavelength = from.m_dWavelength;
  m_dUnitFactor = from.m_dUnitFactor;
  m_nUnits = from.m_nUnits;
  m_dPeriod = from.m_dPeriod;
  m_dPeriodY = from.m_dPeriodY;
  m_dAlpha = from.m_dAlpha;
  m_dBeta = from.m_dBeta;
  m_dTheta = from.m_dTheta;
  m_dPhi = from.m_dPhi;
  m_dDiagramAngle1 = from.m_dDiagramAngle1;
  m_dDiagramAngle2 = from.m_dDiagramAngle2;
  m_nOrderSign = from.m_nOrderSign;
  m_nListingRow = from.m_nListingRow;
  m_nListingRows = from.m_nListingRows;
  m_nGARow = from.m_nGARow;
  m_nGARows = from.m_nGARows;
  m_nOrders = from.m_nOrders;
  m_bVaryWavelength = from.m_bVaryWavelength;
  m_bVaryTheta = from.m_bVaryTheta;
  m_bVaryPhi = from.m_bVaryPhi;
  m_bVaryAlpha = from.m_bVaryAlpha;
  m_bVaryBeta = from.m_bVaryBeta;
  m_bVaryDepth = from.m_bVaryDepth;
  m_bVaryPeriod = from.m_bVaryPeriod;
  m_bVaryOrders = from.m_bVaryOrders;
  m_dWavelengthStart = from.m_dWavelengthStart;
  m_dWavelengthStop = from.m_dWavelengthStop;
  m_dWavelengthInc = from.m_dWavelengthInc;
  m_dThetaStart = from.m_dThetaStart;
  m_dThetaStop = from.m_dThetaStop;
  m_dThetaInc = from.m_dThetaInc;
  m_dPhiStart = from.m_dPhiStart;
  m_dPhiStop = from.m_dPhiStop;
  m_dPhiInc = from.m_dPhiInc;
  m_dAlphaStart = from.m_dAlphaStart;
  m_dAlphaStop = from.m_dAlphaStop;
  m_dAlphaInc = from.m_dAlphaInc;
  m_dBetaStart = from.m_dBetaStart;
  m_dBetaStop = from.m_dBetaStop;
  m_dBetaInc = from.m_dBetaInc;
  m_dDepthStart = from.m_dDepthStart;
  m_dDepthStop = from.m_dDepthStop;
  m_dDepthInc = from.m_dDepthInc;
  m_dPeriodStart = from.m_dPeriodStart;
  m_dPeriodStop = from.m_dPeriodStop;
  m_dPeriodInc = from.m_dPeriodInc;
  m_nOrdersStart = from.m_nOrdersStart;
  m_nOrdersStop = from.m_nOrdersStop;
  m_nOrdersInc = from.m_nOrdersInc;
  m_dVerticalScale = from.m_dVerticalScale;
  m_arRealColorMap = std::move(from.m_arRealColorMap);
  m_arImagColorMap = std::move(from.m_arImagColorMap);
  m_propSuperstrate = from.m_propSuperstrate;
  m_propSubstrate = from.m_propSubstrate;
  m_arReserved = std::move(from.m_arReserved);
  m_arLayers = std::move(from.m_arLayers);
  m_dCrossOver = from.m_dCrossOver;
  m_dWeight = from.m_dWeight;
  m_nMaxIterations = from.m_nMaxIterations;
  m_nRealParams = from.m_nRealParams;
  m_nStrategy = from.m_nStrategy;
  m_nPopulation = from.m_nPopulation;
  m_arGoalOrder = std::move(from.m_arGoalOrder);
  m_arGoalType = std::move(from.m_arGoalType);
  m_arGoalValue = std::move(from.m_arGoalValue);
  m_arGoalWeight = std::move(from.m_arGoalWeight);
  m_arParamMin = std::move(from.m_arParamMin);
  m_arParamMax = std::move(from.m_arParamMax);
  m_n3DLayer = from.m_n3DLayer;
  m_n3DLayers = from.m_n3DLayers;
  m_n3DNx = from.m_n3DNx;
  m_n3DNy = from.m_n3DNy;
  m_ar3DLayers = std::move(from.m_ar3DLayers);
}

bool CNimbrelV50Doc::OnOpenDocument(const std::string& strPath, std::string* pError) {
  // The file begins with the drawing's block: a file whose first bytes cannot begin one
  // is no document, and is refused before the rest of it is read.
  if (!ReadDocumentFile(strPath, pError, [this](kit::Archive& ar) { Serialize(ar); },
                        {kit::CanvasModel::kBlockHeadBytes, &kit::CanvasModel::BlockHeadFits}))
    return false;
  // Set after Serialize has returned, so an observer handling WorkingSettingsReset during an open
  // still gets the former path from GetPathName.
  m_strPathName = strPath;
  m_bModified = false;
  return true;
}

bool CNimbrelV50Doc::OnSaveDocument(const std::string& strPath, std::string* pError) {
  // What a save changes in the open document (the working settings back to their
  // defaults, the diagram angles to whole degrees, no unsaved drawing) happens only once
  // the file has been written: a save that wrote nothing changes nothing. Storing the
  // drawing clears its own modified flag, which is therefore put back on failure.
  const bool bCanvasModified = m_canvasModel.IsModified();
  // The contents are built in memory first, so an exception in Store comes before WriteFileBytes
  // is called for the target path.
  kit::ArchiveWriter writer;
  bool bOk = true;
  try {
    Store(writer);
    bOk = kit::WriteFileBytes(strPath, writer.Bytes());
  } catch (const std::exception&) {
    // Lack of memory and other standard exceptions end in the same message as a failed write.
    bOk = false;
  }
  if (!bOk) {
    m_canvasModel.SetModified(bCanvasModified);
    if (pError) *pError = docmsg::kFailedToSave;
    return false;
  }
  // Runs before the path and m_bModified change, so observers of its event still see the old
  // values of both.
  FinishStored();
  m_strPathName = strPath;
  m_bModified = false;
  return true;
}

// A file of exactly kMaxDocumentBytes is accepted. *pWhy is written just on refusal and may be
// left out by passing null.
bool DocumentSizeFits(std::uint64_t nBytes, std::string* pWhy) {
  const char* why = nullptr;
  if (nBytes > kMaxDocumentBytes) {
    why = docmsg::kFileTooLarge;
  } else if (nBytes >= kDocumentMemoryCheckBytes) {
    // Asked for larger files alone. A negative answer counts as unknown and lets the file through.
    const std::int64_t open = AvailableMemoryBytes();
    if (open >= 0 && nBytes > static_cast<std::uint64_t>(open)) why = docmsg::kNotEnoughMemory;
  }
  if (why && pWhy) *pWhy = why;
  return why == nullptr;
}

bool ReadDocumentFile(const std::string& strPath, std::string* pError,
                      const std::function<void(kit::Archive&)>& serialize,
                      const DocumentHeadCheck& headCheck) {
  // Declared outside the try because the size and head callbacks, the handlers and the final
  // return share it as the one place for the failure text.
  std::string why;
  try {
    std::vector<std::uint8_t> bytes;
    kit::FileHeadCheck head;
    // Without a fits function, head keeps its default state and no head test of the caller's is
    // installed.
    if (headCheck.fits) {
      head.nBytes = headCheck.nBytes;
      head.accept = [&](std::span<const std::uint8_t> first, std::uint64_t nSize) {
        if (headCheck.fits(first, nSize)) return true;
        why = docmsg::kUnexpectedFileFormat;
        return false;
      };
    }
    const kit::FileRead read = kit::ReadFileBytesIf(
        strPath, bytes, [&why](std::uint64_t nBytes) { return DocumentSizeFits(nBytes, &why); },
        head);
    if (read == kit::FileRead::Ok) {
      kit::ArchiveReader reader(bytes);
      kit::Archive ar(reader);
      serialize(ar);
      return true;
    }
    // A refusal by the size or head callback has already put its reason into why, so the general
    // message is set just for CannotRead.
    if (read == kit::FileRead::CannotRead) why = docmsg::kFailedToOpen;
  } catch (const CFileFormatError& e) {
    why = e.what();
  } catch (const std::bad_alloc&) {
    // Covers both the file buffer and what serialize allocates. The length_error handler below is
    // for a container asked to exceed its maximum size; inside the document's own Load that error
    // has already become a CFileFormatError. Exception types not listed here go on to the caller.
    why = docmsg::kNotEnoughMemory;
  } catch (const std::length_error&) {
    why = docmsg::kNotEnoughMemory;
  }
  if (pError) *pError = why;
  return false;
}
