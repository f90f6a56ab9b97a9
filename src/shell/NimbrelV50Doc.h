// The grating document: one per open file, the one place where a grating and
// everything done with it live. Its members are public; the views of every tab read
// and write them directly, and every edit field writes its accepted value here at once.
//
// Lengths are in micrometres and angles in degrees, except the wavelength, depth and
// period sweep ranges, which are held in display units (multiplied by m_dUnitFactor).
//
// The document file (".nm5") is written and read by Serialize in one fixed order.
// Reading never changes the document unless the whole file was read and found sound:
// a truncated, malformed or inconsistent file throws CFileFormatError ("Unexpected
// file format.") and leaves every member as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/archive/Archive.h"
#include "kit/canvas/CanvasModel.h"
#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"
#include "shell/DocumentErrors.h"
#include "shell/GratingLayerStructure.h"
#include "shell/GridPayload.h"
#include "shell/IResultsGrid.h"
#include "materials/ColorMapDocument.h"
#include "materials/RefIdxColors.h"

// The grid views of the "Listing/RUN", "GA" and "Angles Calc" tabs (user interface).
class CGratingListingView;
class CGAListingView;
class CAnglesCalcView;

// What the document tells the objects that show it.
enum class DocumentEvent {
  // UpdateAllViews: the views should show the document again.
  UpdateAllViews,
  // A save or an open returned the solver method, precision, gain and integration
  // controls to their defaults (m_nMethod 0, m_nPrecision 0, m_bAllowGain 0): whatever
  // shows them (status pane, menu checks) should follow. The materials database's gain
  // flag has already been cleared when this is sent.
  WorkingSettingsReset,
  // The document is about to be written to a file: whatever keeps document data that
  // follows the document's own values (a form's inputs that show them) brings it up to
  // date now, so that the file holds what is shown. Sent before anything is written.
  Storing,
};

class CNimbrelV50Doc : public IColorMapDocument {
 public:
  // Builds the members with the values of a new document, except that the arrays are
  // empty; OnNewDocument or a file then gives the document its contents.
  CNimbrelV50Doc();
  ~CNimbrelV50Doc();
  CNimbrelV50Doc(const CNimbrelV50Doc&) = delete;
  CNimbrelV50Doc& operator=(const CNimbrelV50Doc&) = delete;

  // Sets the defaults of a new document (and the working settings); always true.
  bool OnNewDocument();
  // Empties the drawing and both colour maps; leaves every other member unchanged.
  void DeleteContents();
  // True when the document or its drawing has unsaved changes.
  bool IsModified() const;
  void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

  // Stores or loads the document file's contents. Storing first sends
  // DocumentEvent::Storing. Both directions return the working settings (method,
  // precision, gain, integration controls, TracePro state) to their defaults, clear
  // CMaterials::m_bAllowGain of the materials database and send
  // DocumentEvent::WorkingSettingsReset. Loading reads into a fresh document and
  // takes its contents over only when all of it was read and checked; otherwise it
  // throws CFileFormatError and this document is untouched.
  void Serialize(kit::Archive& ar);

  // The framework's open and save steps on a path. False on failure, with the message
  // for the user in *pError (docmsg: "Failed to open document.", "Unexpected file
  // format.", "Failed to save document." ...). An open that fails leaves the document
  // unchanged; a save that fails changes nothing but what the Storing event's observers
  // brought up to date (the working settings stay).
  bool OnOpenDocument(const std::string& strPath, std::string* pError = nullptr);
  bool OnSaveDocument(const std::string& strPath, std::string* pError = nullptr);

  // The file's path ("" for a document never saved) and its title (the file name).
  const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(const std::string& strPath) { m_strPathName = strPath; }
  std::string GetTitle() const;

  // The colour of n through m_arRealColorMap and of k through m_arImagColorMap:
  // per-channel linear interpolation between the bracketing stops (each channel
  // truncated toward zero), clamped to the end stops. An empty real map gives
  // 0x64C8C8 and an empty imaginary map 0xFFFFFF; a value that is not a number gives
  // the first stop's colour.
  COLORREF GetRealColor(double n) const override;
  COLORREF GetImagColor(double k) const override;

  // The rest of what the material dialogs use (ColorMapDocument.h).
  double GetWavelength() const override { return m_dWavelength; }
  const std::vector<CRefIdxColors>& GetRealColorMap() const override { return m_arRealColorMap; }
  const std::vector<CRefIdxColors>& GetImagColorMap() const override { return m_arImagColorMap; }
  void SetColorMaps(std::vector<CRefIdxColors> real, std::vector<CRefIdxColors> imag) override {
    m_arRealColorMap = std::move(real);
    m_arImagColorMap = std::move(imag);
    SetModifiedFlag(true);
  }

  // Observers of the document (views, the frame). AddObserver returns an id for
  // RemoveObserver.
  int AddObserver(std::function<void(DocumentEvent)> observer);
  void RemoveObserver(int id);
  void UpdateAllViews() { Notify(DocumentEvent::UpdateAllViews); }

  // Row 17 of the file: the two diagram angles carry the graphical editor's vertical
  // scale. These give the two doubles written for a scale and angles, and the scale
  // and angles read back from two doubles.
  struct ScaleCode {
    double dA1;
    double dA2;
  };
  static ScaleCode EncodeVerticalScale(double dScale, double dAngle1, double dAngle2);
  static void DecodeVerticalScale(double dA1, double dA2, double& dScale, double& dAngle1,
                                  double& dAngle2);

  // ---- members, in the order of the document's data model ----

  kit::CanvasModel m_canvasModel;  // the graphical editor's drawing
  std::unique_ptr<IGridParamPayload> m_pListingParam;  // "Listing/RUN" cells; may be null
  std::unique_ptr<IGridParamPayload> m_pGAParam;       // "GA" cells; may be null
  std::unique_ptr<IGridParamPayload> m_pAnglesParam;   // "Angles Calc" cells; may be null

  double m_dWavelength = 1.0;   // vacuum wavelength
  double m_dUnitFactor = 1.0;   // display units per micrometre
  int m_nUnits = 0;             // units selection 0..6
  double m_dPeriod = 1.0;       // period (X period of a crossed grating)
  double m_dPeriodY = 1.0;      // Y period of a crossed grating
  double m_dAlpha = 0.0;        // polarisation angle alpha
  double m_dBeta = 0.0;         // polarisation angle beta
  double m_dTheta = 0.0;        // angle of incidence theta
  double m_dPhi = 0.0;          // conical angle of incidence phi
  double m_dDiagramAngle1 = 10.0;  // rotations of the Parameters tab's order diagram
  double m_dDiagramAngle2 = 10.0;
  int m_nOrderSign = 1;         // +1, or -1 for the "-i order convention"
  int m_nListingRow = 1;        // next free row of the "Listing/RUN" grid
  int m_nListingRows = 20;      // row count of the "Listing/RUN" grid
  int m_nGARow = 1;             // next free row of the "GA" grid
  int m_nGARows = 20;           // row count of the "GA" grid
  int m_nOrders = 5;            // orders on each side; the solver uses 2N + 1

  // Which variables a run sweeps, in the order of the sweep loops.
  int m_bVaryWavelength = 0;
  int m_bVaryTheta = 0;
  int m_bVaryPhi = 0;
  int m_bVaryAlpha = 0;
  int m_bVaryBeta = 0;
  int m_bVaryDepth = 0;
  int m_bVaryPeriod = 0;
  int m_bVaryOrders = 0;

  double m_dWavelengthStart = 1.0, m_dWavelengthStop = 2.0, m_dWavelengthInc = 0.1;
  double m_dThetaStart = 0.0, m_dThetaStop = 88.0, m_dThetaInc = 2.0;
  double m_dPhiStart = 0.0, m_dPhiStop = 90.0, m_dPhiInc = 2.0;
  double m_dAlphaStart = 0.0, m_dAlphaStop = 90.0, m_dAlphaInc = 2.0;
  double m_dBetaStart = 0.0, m_dBetaStop = 45.0, m_dBetaInc = 5.0;
  double m_dDepthStart = 0.0, m_dDepthStop = 1.0, m_dDepthInc = 0.1;
  double m_dPeriodStart = 1.0, m_dPeriodStop = 2.0, m_dPeriodInc = 0.1;
  int m_nOrdersStart = 1, m_nOrdersStop = 5, m_nOrdersInc = 1;

  double m_dVerticalScale = 1.0;  // vertical scale of the graphical editor's drawing

  std::vector<CRefIdxColors> m_arRealColorMap;  // colour map of n
  std::vector<CRefIdxColors> m_arImagColorMap;  // colour map of k

  CRefractiveIndexProp m_propSuperstrate{MODEL_CONSTANT, 0, 0};  // medium of incidence
  CRefractiveIndexProp m_propSubstrate{MODEL_CONSTANT, 2, 0};

  std::vector<double> m_arReserved;  // never filled; stored as an empty array

  // The 1-D layer stack: element 0 is next to the substrate.
  std::vector<CGratingLayerStructure> m_arLayers;

  // The results grid; it lives and dies with the document. Null until the runs layer
  // attaches its grid.
  std::unique_ptr<IResultsGrid> m_wndResults;

  // The grid views, set by the views themselves; not owned, not stored.
  CGratingListingView* m_pListingView = nullptr;
  CGAListingView* m_pGAView = nullptr;
  CAnglesCalcView* m_pAnglesView = nullptr;

  // Optimiser settings.
  double m_dCrossOver = 0.3;   // crossover probability
  double m_dWeight = 0.7;      // difference weight
  int m_nMaxIterations = 25;   // generations
  int m_nRealParams = 3;       // free parameters
  int m_nStrategy = 6;         // strategy index
  int m_nPopulation = 25;
  // The goals, parallel arrays: order, result column (1 R, 2 T, 3 r, 4 t), target, weight.
  std::vector<double> m_arGoalOrder;
  std::vector<int> m_arGoalType;
  std::vector<double> m_arGoalValue;
  std::vector<double> m_arGoalWeight;
  std::vector<double> m_arParamMin;  // bounds of each free parameter
  std::vector<double> m_arParamMax;

  // Crossed grating: current editor layer, record count, transition counts of the
  // record last located, and the records themselves (element 0 belongs to no record).
  int m_n3DLayer = 0;
  int m_n3DLayers = 0;
  int m_n3DNx = 0;
  int m_n3DNy = 0;
  std::vector<double> m_ar3DLayers;

  int m_bTraceProRun = 0;       // a TracePro run is in progress; not stored
  int m_bTraceProInverted = 0;  // ...in its inverted second pass; not stored

  // Working settings, not stored.
  int m_nMethod = 0;            // 0 eigenvalue, 1 Runge-Kutta, 2 Bulirsch-Stoer
  double m_dMaxThickness = 0.7;
  double m_dRelError = 0.001;
  int m_bAllowGain = 0;         // 0, or -1 when toggled on
  int m_nPrecision = 0;         // 0 double, 1 double-double, 2 quad-double

 private:
  void ResetWorkingSettings();
  // Sends DocumentEvent::Storing, then writes the file's contents; changes nothing else
  // in the document but the drawing's modified flag.
  void Store(kit::ArchiveWriter& w);
  // What a finished store does to the open document: the diagram angles keep the whole
  // degrees written, the drawing has no unsaved changes, the working settings and the
  // database's gain flag go back to their defaults (WorkingSettingsReset is sent).
  void FinishStored();
  void Load(kit::ArchiveReader& r);
  // Throws CFileFormatError when the members just read break an invariant.
  void CheckLoaded() const;
  // Takes over every member that the file holds from a document just read.
  void TakeStoredContents(CNimbrelV50Doc& from);
  void Notify(DocumentEvent event);

  bool m_bModified = false;
  std::string m_strPathName;
  std::vector<std::pair<int, std::function<void(DocumentEvent)>>> m_observers;
  int m_nNextObserverId = 1;
};
