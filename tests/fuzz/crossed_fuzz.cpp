// The crossed-grating records of a document: a few small records built from the input,
// then some of their values overwritten with hostile ones (counts, lengths, fractions,
// cells, the tail). What the document's load check refuses is dropped, as the load
// drops it. What it accepts must then serve every reader and writer without a fault:
// the 3D Editor walks, shows, picks, drags, edits and deletes every layer, its
// generators insert in front of any layer, and the 3D Run converts the records into the
// solver's layer vector. After every command the records still pass the check.
//
// Any exception (std::out_of_range from the record walk included) escapes to the fuzzer
// as a finding: a record that passes the check must never make a reader throw.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "CrossedLayers.h"
#include "FuzzInput.h"
#include "kit/services/RecordingServices.h"

namespace {

// One well-formed record of nY x nX transitions with ascending fractions.
void PutRecord(fuzz::Input& in, std::vector<double>& ar) {
  const int nY = in.Int(0, 3);
  const int nX = in.Int(0, 3);
  const int spare = in.Int(0, 2);
  ar.push_back(static_cast<double>(CrossedRecordLength(nY, nX) + spare));
  ar.push_back(in.Int(0, 4) * 0.25);
  for (int n : {nY, nX}) {
    ar.push_back(n);
    ar.push_back(0.0);
    for (int i = 0; i <= n; ++i) ar.push_back(static_cast<double>(i + 1) / (n + 1));
  }
  for (int c = 0; c < (nY + 1) * (nX + 1); ++c) {
    ar.push_back(in.Int(0, 8));
    ar.push_back(in.Int(-1, 3));
  }
  for (int i = 0; i < spare; ++i) ar.push_back(0.0);
}

// A transition count for the N x M generator: -1..4, or INT_MAX for the byte 255, whose
// sizes leave 64 bits and must be refused like any other that does not fit.
int NxMCount(fuzz::Input& in) {
  const std::uint8_t b = in.Byte();
  return b == 0xFF ? INT_MAX : -1 + b % 6;
}

// A refusal counts the values it would need right: a size that wrapped around shows as
// a negative count.
void CheckRefusals(const kit::RecordingServices& services) {
  for (const auto& m : services.messages)
    if (m.text.find("need -") != std::string::npos)
      throw std::logic_error("a size wrapped around: " + m.text);
}

void Command(fuzz::Input& in, C3DLayerEditor& ed) {
  const ModelEntry m1{in.Int(0, 8), in.Int(-1, 3)};
  const ModelEntry m2{MODEL_CONSTANT, in.Int(0, 3)};
  switch (in.Int(0, 11)) {
    case 0:
      ed.m_nLayer = in.Int(-2, ed.LayerCount() + 3);
      ed.SelectTypedLayer();
      break;
    case 1: ed.StepLayer(in.Int(-2, 2)); break;
    case 2:
      ed.m_dThickness = in.Number(-1, 3);
      ed.ApplyThickness();
      break;
    case 3:
      ed.m_nYTransition = in.Int(-1, 5);
      ed.m_nXTransition = in.Int(-1, 5);
      ed.ApplyYCount();
      ed.ApplyXCount();
      break;
    case 4:
      ed.m_nYTransition = in.Int(-1, 4);
      ed.m_dYPosition = in.Number(0, 1);
      ed.ApplyYPosition();
      ed.m_nXTransition = in.Int(-1, 4);
      ed.m_dXPosition = in.Number(0, 1);
      ed.ApplyXPosition();
      break;
    case 5: {
      const bool inside = in.Int(0, 3) != 0;
      ed.LButtonDown(inside, in.Number(0, 1), in.Number(0, 1), in.Number(0, 0.1));
      ed.MouseMove(inside, in.Number(0, 1), in.Number(0, 1));
      ed.LButtonUp(inside, in.Number(0, 1), in.Number(0, 1));
      break;
    }
    case 6: ed.ApplyMaterial(m1.nType, m1.nEntry); break;
    case 7: ed.DeleteLayer(); break;
    case 8: {
      const int nY = NxMCount(in);
      ed.InsertNxM(nY, NxMCount(in), m1, m2);
      break;
    }
    case 9: ed.InsertSine(in.Int(-1, 3), in.Number(0, 2), m1, m2); break;
    case 10: {
      HolographicParams p;
      p.dThickness = in.Number(0, 2);
      p.dBaseN = in.Number(1, 2);
      p.dModN = in.Number(-0.5, 0.5);
      p.dBaseK = in.Number(0, 0.1);
      p.dModK = in.Number(-0.1, 0.1);
      p.dSlantX = in.Number(-60, 60);
      p.dSlantY = in.Number(-60, 60);
      p.nSteps = in.Int(0, 5);
      p.nLayers = in.Int(-1, 3);
      for (double& a : p.dHarmonic) a = in.Int(0, 3) == 0 ? in.Number(-1, 1) : 0.0;
      ed.InsertHolographic(p);
      break;
    }
    default: (void)Layout3DLayerPicture(*ed.m_pDoc, in.Int(0, 300), in.Int(0, 300)); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kit::RecordingServices services;
  static kit::ScopedServices installed(&services);
  services.Clear();
  fuzz::Input in(data, size);

  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  std::vector<double>& ar = doc.m_ar3DLayers;
  ar.assign(1, 0.0);
  const int nRecords = in.Int(0, 4);
  for (int k = 0; k < nRecords; ++k) PutRecord(in, ar);
  ar.resize(ar.size() + static_cast<std::size_t>(in.Int(0, 8)), 0.0);
  doc.m_n3DLayers = nRecords + in.Int(0, 3) / 3 * in.Int(-1, 1);
  doc.m_n3DLayer = in.Int(0, nRecords + 2);
  // Hostile values over any element.
  for (int spoil = in.Int(0, 4); spoil > 0; --spoil) {
    const std::size_t at = static_cast<std::size_t>(in.Byte()) % ar.size();
    ar[at] = in.Int(0, 1) ? in.Number(-3, 40) : static_cast<double>(in.Int(-3, 40)) + in.Number(-1, 1);
  }
  // The load: only finite values, and the records' check.
  for (double v : ar)
    if (!std::isfinite(v)) return 0;
  std::string why;
  if (!CheckLayerRecords(ar, doc.m_n3DLayers, true, &why)) return 0;
  if (doc.m_n3DLayer < 0 || doc.m_n3DLayer > doc.m_n3DLayers + 1) return 0;

  CMaterials mats = fuzz::CrossedMaterials();
  C3DLayerEditor ed(&doc, &mats);
  ed.InitialUpdate();
  fuzz::ConvertForRun(doc, mats);
  fuzz::ShowEveryLayer(ed);
  for (int c = 0; c < 12 && in.Left() > 0; ++c) {
    Command(in, ed);
    fuzz::CheckRecords(doc, "a command");
    CheckRefusals(services);
  }
  fuzz::ConvertForRun(doc, mats);
  fuzz::DeleteEveryLayer(ed);
  return 0;
}
