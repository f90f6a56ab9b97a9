/*
 * Turns the document's media, angles and layer stack into a flat list of coloured lines and
 * four-cornered faces. Setup comes first: it copies the media and angles into members, while the
 * layers are read through the kept pointer during the build. BuildBeams calls ComputeOrder for one
 * order at a time, which leaves its angles in members for the DrawArrow calls that follow.
 * BuildBeams also converts the copied angles in place, so each build needs a fresh Setup.
 */
#include "editors/GratingScene.h"

#include <cmath>
#include <numbers>

#include "editors/nm4/LayerPicture.h"
#include "materials/presenters/ColorMapPresenter.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/Complex.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = 0.017453292519943295;

const COLORREF kRed = MakeColorRef(255, 0, 0);
const COLORREF kGreen = MakeColorRef(0, 255, 0);
const COLORREF kLetterY = MakeColorRef(0, 255, 10);
const COLORREF kBlue = MakeColorRef(0, 0, 255);
const COLORREF kBeam = MakeColorRef(250, 250, 250);
const COLORREF kDiffracted = MakeColorRef(200, 150, 150);

// The letters' coordinates are single-precision values.
double F(float f) { return static_cast<double>(f); }

bool IsZero(const complex& z) { return z.re == 0.0 && z.im == 0.0; }

// The polar angle of an order from kt / kz: atan of the real part when it dominates,
// otherwise fallback (an evanescent order).
double PolarAngle(const complex& kt, const complex& kz, double kx, bool bNegate,
                  double fallback) {
  // At kz = 0 the quotient below would divide by zero; the order runs along the surface, so it
  // gets a right angle on the side of kx.
  if (IsZero(kz)) return kx < 0 ? -kPi / 2 : kPi / 2;
  complex w = Cdiv(kt, kz);
  if (bNegate) w = complex{-w.re, -w.im};
  return std::fabs(w.im) <= std::fabs(w.re) ? std::atan(w.re) : fallback;
}

}  // namespace

void CGratingScene::Setup(const CNimbrelV50Doc& doc) {
  m_pDoc = &doc;
  double n = 1.0, k = 0.0;
  GetMaterialIndex(doc, doc.m_propSuperstrate.m_nModelType, doc.m_propSuperstrate.m_nModelEntry,
                   n, k);
  m_dSuperstrateN = n;
  m_crSuperstrateN = doc.GetRealColor(n);
  m_crSuperstrateK = doc.GetImagColor(k);
  GetMaterialIndex(doc, doc.m_propSubstrate.m_nModelType, doc.m_propSubstrate.m_nModelEntry, n,
                   k);
  m_dSubstrateN = n;
  m_dSubstrateK = k;
  m_crSubstrateN = doc.GetRealColor(n);
  m_crSubstrateK = doc.GetImagColor(k);
  m_dTheta = doc.m_dTheta;
  m_dPhi = doc.m_dPhi;
  m_dWavelength = doc.m_dWavelength;
  m_dPeriod = doc.m_dPeriod;
}

std::vector<CScenePrimitive> CGratingScene::BuildDisplayList() {
  m_primitives.clear();
  DrawAxes();
  DrawSubstrate();
  BuildBeams();
  DrawLayers();
  return std::move(m_primitives);
}

void CGratingScene::AddLine(double x0, double y0, double z0, double x1, double y1, double z1,
                            COLORREF cr, float fWidth) {
  CScenePrimitive line;
  line.kind = CScenePrimitive::LINE;
  line.fLineWidth = fWidth;
  line.vertices = {{x0, y0, z0, cr}, {x1, y1, z1, cr}};
  m_primitives.push_back(std::move(line));
}

void CGratingScene::AddBox(double x0, double x1, double y0, double y1, double z0, double z1,
                           COLORREF crLow, COLORREF crHigh) {
  // The corners of each face run counterclockwise seen from outside the box, matching the normal
  // given, as long as each low bound is below its high one.
  auto face = [&](double nx, double ny, double nz, std::vector<CSceneVertex> v) {
    CScenePrimitive p;
    p.kind = CScenePrimitive::POLYGON;
    p.normal[0] = nx;
    p.normal[1] = ny;
    p.normal[2] = nz;
    p.vertices = std::move(v);
    m_primitives.push_back(std::move(p));
  };
  const COLORREF a = crLow, b = crHigh;
  face(0, 0, -1, {{x0, y0, z0, a}, {x0, y1, z0, a}, {x1, y1, z0, a}, {x1, y0, z0, a}});
  face(0, 0, 1, {{x0, y0, z1, b}, {x1, y0, z1, b}, {x1, y1, z1, b}, {x0, y1, z1, b}});
  face(0, -1, 0, {{x0, y0, z0, a}, {x1, y0, z0, a}, {x1, y0, z1, b}, {x0, y0, z1, b}});
  face(0, 1, 0, {{x0, y1, z0, a}, {x0, y1, z1, b}, {x1, y1, z1, b}, {x1, y1, z0, a}});
  face(-1, 0, 0, {{x0, y0, z0, a}, {x0, y0, z1, b}, {x0, y1, z1, b}, {x0, y1, z0, a}});
  face(1, 0, 0, {{x1, y0, z0, a}, {x1, y1, z0, a}, {x1, y1, z1, b}, {x1, y0, z1, b}});
}

void CGratingScene::DrawAxes() {
  AddLine(-5.5, 0, 0, 5.5, 0, 0, kRed);
  AddLine(F(5.6f), 0, F(0.15f), F(5.75f), 0, 0, kRed);
  AddLine(F(5.75f), 0, F(0.15f), F(5.6f), 0, 0, kRed);

  AddLine(0, -2, 0, 0, 5.5, 0, kGreen);
  const double y = F(5.5f);
  AddLine(F(0.05f), y, F(0.15f), F(0.1f), y, F(0.075f), kLetterY);
  AddLine(F(0.15f), y, F(0.15f), F(0.1f), y, F(0.075f), kLetterY);
  AddLine(F(0.1f), y, F(0.075f), F(0.1f), y, 0, kLetterY);

  AddLine(0, 0, -5, 0, 0, 5, kBlue);
  AddLine(F(0.05f), 0, F(5.15f), F(0.15f), 0, F(5.15f), kBlue);
  AddLine(F(0.15f), 0, F(5.15f), F(0.05f), 0, F(5.0f), kBlue);
  AddLine(F(0.05f), 0, F(5.0f), F(0.15f), 0, F(5.0f), kBlue);
}

void CGratingScene::DrawSubstrate() {
  AddBox(-5, 5, -1, 5, -0.2, 0, m_crSubstrateK, m_crSubstrateN);
}

void CGratingScene::DrawArrow(double a, double b, double dLength, double g, float fWidth,
                              COLORREF cr, bool bHead) {
  const double px = dLength * std::sin(a) * std::cos(b);
  const double py = dLength * std::sin(a) * std::sin(b);
  const double pz = dLength * std::cos(a) + g;
  AddLine(px, py, pz, 0, 0, g, cr, fWidth);
  if (!bHead) return;
  // Each stroke runs back 0.4 from the tip within the arrow's own vertical plane. For an upright
  // arrow (a = 0) the strokes start about 0.12 to either side and 0.38 below the tip.
  for (const double d : {-0.3, 0.3}) {
    const double s = std::sin(a + d);
    AddLine(px - 0.4 * s * std::cos(b), py - 0.4 * s * std::sin(b), pz - 0.4 * std::cos(a + d),
            px, py, pz, cr, fWidth);
  }
}

void CGratingScene::ComputeOrder(int m) {
  m_nOrder = m;
  const double nsup = m_dSuperstrateN;
  const double nsub = m_dSubstrateN, ksub = m_dSubstrateK;
  const double t = m_dTheta, p = m_dPhi;
  // The incident arrow is drawn towards the source, so the light's sideways component has the
  // opposite sign. With n = 1, theta 30 degrees, phi 0, wavelength 0.8 and period 1, kx is -0.5
  // for order 0, 0.3 for order 1 (about 17.5 degrees) and -1.3 for order -1, which exceeds n and
  // is evanescent.
  const double s = nsup * std::sin(-t);
  // Order 0 needs neither the wavelength nor the period.
  const double kx = std::cos(p) * s + (m == 0 ? 0.0 : m * m_dWavelength / m_dPeriod);
  const double ky = std::sin(p) * s;
  const double kk = kx * kx + ky * ky;

  const double E = nsup * nsup - kk;
  const complex kz1 = E > 0 ? complex{std::sqrt(E), 0.0} : complex{0.0, -std::sqrt(-E)};
  // P and Q are the real and imaginary parts of (n + ik) squared, less kk. A propagating root is
  // made negative because transmitted light travels towards negative z.
  const double P = nsub * nsub - ksub * ksub - kk;
  const double Q = 2 * nsub * ksub;
  complex kz2;
  if (Q != 0) {
    const complex r = Csqrt(complex{P, Q});
    kz2 = complex{-r.re, -r.im};
  } else {
    kz2 = P >= 0 ? complex{-std::sqrt(P), 0.0} : complex{0.0, std::sqrt(-P)};
  }
  const complex kt = Csqrt(complex{kk, 0.0});

  // Both fallbacks lie outside plus or minus pi / 2, which is how BuildBeams recognises an
  // evanescent order.
  m_dOrderTheta = PolarAngle(kt, kz1, kx, kx <= 0, kPi);
  m_dOrderThetaT = PolarAngle(kt, kz2, kx, kx < 0, kEvanescentT);
  // atan covers only half a turn; the sign of the polar angle supplies the other half. The test
  // avoids dividing by kx = 0.
  m_dOrderPhi = kx != 0 ? std::atan(ky / kx) : 0.0;
}

void CGratingScene::BuildBeams() {
  double T = 0;
  if (m_pDoc)
    for (const CGratingLayerStructure& layer : m_pDoc->m_arLayers) T += layer.m_dThickness;
  const double h = 1.05 * T + 0.02;
  m_dIncidenceHeight = h;
  m_dTheta = m_dTheta * kDegToRad;
  m_dPhi = -m_dPhi * kDegToRad;

  DrawArrow(m_dTheta, m_dPhi, 4, h, 3.0f, kBeam, false);

  ComputeOrder(0);
  DrawArrow(m_dOrderTheta, m_dOrderPhi, 3, h, 2.5f, kBeam, true);
  // The transmitted angle is negative for kx > 0, and taking pi off turns the arrow downward while
  // keeping its x direction: -11.5 degrees becomes -191.5, whose cosine is negative and sine
  // positive.
  if (m_dOrderThetaT != kEvanescentT)
    DrawArrow(m_dOrderThetaT - kPi, m_dOrderPhi, 3, -0.15, 2.5f, kBeam, true);

  // Negated comparisons let a NaN stop here too; a zero period would be a divisor in ComputeOrder.
  if (!(m_dWavelength > 0) || !(m_dPeriod > 0)) return;
  for (const int sign : {1, -1}) {
    // pi is no propagating angle, so the first order is not mistaken for a repeat of the one
    // before.
    double lastR = kPi, lastT = kPi;
    bool bReflected = true, bTransmitted = true;
    for (int a = 1;; ++a) {
      ComputeOrder(sign * a);
      const double r = m_dOrderTheta, t = m_dOrderThetaT;
      if (std::fabs(r) < kPi / 2 && r != lastR)
        DrawArrow(r, m_dOrderPhi, 2.85, h, 2.0f, kDiffracted, true);
      // A cleared flag stays cleared, and the loop goes on until both sides have met an order at
      // or beyond pi / 2 or order 50 is done; a NaN angle clears the flag as well.
      if (!(std::fabs(r) < kPi / 2)) bReflected = false;
      if (std::fabs(t) < kPi / 2 && t != lastT)
        DrawArrow(t - kPi, -m_dOrderPhi, 2.85, -0.15, 2.0f, kDiffracted, true);
      if (!(std::fabs(t) < kPi / 2)) bTransmitted = false;
      lastR = r;
      lastT = t;
      if (!((bReflected || bTransmitted) && a + 1 <= kMaxOrder)) break;
    }
  }
}

void CGratingScene::DrawLayers() {
  if (!m_pDoc) return;
  const CNimbrelV50Doc& doc = *m_pDoc;
  double z0 = 0;
  std::size_t nBlocks = 0;  // blocks of the stack taken so far
  for (const CGratingLayerStructure& layer : doc.m_arLayers) {
    if (nBlocks >= kMaxBlocks) return;
    const double z1 = z0 + layer.m_dThickness;
    struct Block {
      double dLeft, dWidth;
      COLORREF cn, ck;
      bool bSkip;
    };
    std::vector<Block> blocks;
    double dLeft = 0;
    for (std::size_t i = 0; i < layer.m_arWidth.size() && nBlocks < kMaxBlocks; ++i, ++nBlocks) {
      // Block arrays of unequal length (never written by this program) show the
      // missing materials as vacuum.
      const int type = i < layer.m_arModelType.size() ? layer.m_arModelType[i] : 0;
      const int entry = i < layer.m_arModelEntry.size() ? layer.m_arModelEntry[i] : 0;
      double n = 1.0, k = 0.0;
      GetMaterialIndex(doc, type, entry, n, k);
      Block b{dLeft, layer.m_arWidth[i], doc.GetRealColor(n), doc.GetImagColor(k), false};
      // Compared before the next line replaces ck: afterwards a block with k = 0 would hold its n
      // colour there and could miss the match.
      b.bSkip = b.cn == m_crSuperstrateN && b.ck == m_crSuperstrateK;
      if (k == 0) b.ck = b.cn;
      blocks.push_back(b);
      // Skipped blocks advance the edge too, so later ones keep their place: widths 0.4 and 0.6
      // start at 0 and 0.4, hence at -5 and -4.6 in the first copy.
      dLeft += layer.m_arWidth[i];
    }
    for (int j = -5; j <= 4; ++j)
      for (const Block& b : blocks) {
        if (b.bSkip) continue;
        const double x0 = j + b.dLeft;
        AddBox(x0, x0 + b.dWidth, -1, 5, z0, z1, b.ck, b.cn);
      }
    z0 = z1;
  }
}
