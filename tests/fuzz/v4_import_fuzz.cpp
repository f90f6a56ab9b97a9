// Version-4 grating files through both "Import NM4.20c" commands, beyond reading the
// file: the Graphical Editor's import puts its drawing on the document's canvas, the 3D
// Editor's takes the records, settings and boundary media into a document. A refused
// import must leave the document as it was. An accepted one must leave a document
// whose records pass the load check, whose layers can be shown, picked and deleted,
// which the 3D Run can convert, and which can be saved and read again, and whose
// wavelength and periods the Parameters tab would take.
//
// Any exception escapes to the fuzzer as a finding.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CrossedLayers.h"
#include "ReadDocument.h"
#include "editors/canvas/CanvasController.h"
#include "editors/profile/CanvasDrawing.h"
#include "editors/profile/V4CanvasImport.h"
#include "kit/archive/Archive.h"
#include "kit/services/RecordingServices.h"
#include "shell/Nimbrel40Doc.h"
#include "shell/params/ParameterFields.h"

namespace {

std::vector<std::uint8_t> Save(CNimbrelV50Doc& doc) {
  kit::ArchiveWriter writer;
  kit::Archive ar(writer);
  doc.Serialize(ar);
  return writer.TakeBytes();
}

void Fail(const std::string& what) { throw std::logic_error(what); }

// An accepted import leaves lengths the Parameters tab would take.
void CheckLengths(const CNimbrelV50Doc& doc, const char* what) {
  for (const auto& [field, value] : {std::pair{params::Field::Wavelength, doc.m_dWavelength},
                                     std::pair{params::Field::Period, doc.m_dPeriod},
                                     std::pair{params::Field::Period, doc.m_dPeriodY}})
    if (params::RefusalOf(field, value).bRefused)
      Fail(std::string(what) + " took a length the Parameters tab refuses");
}

void ImportToCanvas(const CNimbrel40Doc& v4) {
  CMaterials mats = fuzz::CrossedMaterials();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  const std::vector<std::uint8_t> before = Save(doc);
  C2DTabOVController controller(&doc, &doc.m_canvasModel);
  CanvasDrawing drawing;
  ImportMessage why;
  if (!ImportV4ToCanvas(v4, mats, ExtentOf(controller).dOriginY, doc, &drawing, &why)) {
    if (why.text.empty()) Fail("a refused canvas import without a message");
    if (Save(doc) != before) Fail("a refused canvas import changed the document");
    return;
  }
  CheckLengths(doc, "the canvas import");
  ApplyDrawing(controller, drawing);
}

void ImportTo3D(const CNimbrel40Doc& v4) {
  CMaterials mats = fuzz::CrossedMaterials();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  C3DLayerEditor ed(&doc, &mats);
  ed.InitialUpdate();
  const std::vector<std::uint8_t> before = Save(doc);
  std::string why;
  if (!ed.ImportV4(v4, &why)) {
    if (why.empty()) Fail("a refused 3-D import without a message");
    if (Save(doc) != before) Fail("a refused 3-D import changed the document");
    return;
  }
  fuzz::CheckRecords(doc, "the 3-D import");
  CheckLengths(doc, "the 3-D import");
  fuzz::ConvertForRun(doc, mats);
  fuzz::ShowEveryLayer(ed);
  // Saved and read again as the same document.
  const std::vector<std::uint8_t> bytes = Save(doc);
  CNimbrelV50Doc back;
  if (!fuzz::ReadDocumentInto(back, bytes.data(), bytes.size()))
    Fail("the imported document cannot be read again");
  if (back.m_ar3DLayers != doc.m_ar3DLayers) Fail("the records changed on the way");
  fuzz::DeleteEveryLayer(ed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kit::RecordingServices services;
  static kit::ScopedServices installed(&services);
  services.Clear();
  CNimbrel40Doc v4;
  if (!fuzz::ReadDocumentInto(v4, data, size)) return 0;
  ImportToCanvas(v4);
  ImportTo3D(v4);
  return 0;
}
