// Layers expanded about their centre of mirror symmetry (64-bit eigenvalue method).
//
// The Fourier coefficients of a layer are taken about x = 0, the start of the period. When
// the profile is mirror-symmetric about some other x = c, the coefficients taken about c
// are c'_m = e^(-i 2 pi m c) c_m, and for a dielectric layer they are real: every matrix of
// the layer is then real up to the factors i of the formulation, the product whose eigen
// decomposition is taken is exactly real, and LAPACK's real eigen routine does it in
// about half the time of the complex one. All matrices of the layer, and so its layer
// matrix T, are similar to those about 0 through D = diag(e^(i 2 pi m c)) on every field
// component: T = D* T' D, which ShiftToPeriodFrame applies (a phase per element).
//
// Symmetry is looked for on the profile as given: the blocks (or the columns and rows of
// cells) with the same permittivity next to each other are taken together, across the
// end of the period too, and a centre must be the middle of one of them with equal widths
// and equal materials on either side, widths equal within kMirrorWidthTolerance. The
// coefficients about the centre are the even part of those of the profile (the sine
// terms), which for a mirror-symmetric profile is all there is.
#pragma once

#include "solver/Complex.h"

// Widths (fractions of the period) that differ by no more than this count as equal.
inline constexpr double kMirrorWidthTolerance = 16.0 * 2.220446049250313e-16;

// A period is looked at for symmetry only up to this many pieces (blocks, columns, rows),
// and a crossed layer only up to kMirrorMaxCells cells: the look costs up to pieces^2
// comparisons of columns (a file's layer could otherwise make every solve slow).
inline constexpr int kMirrorMaxPieces = 1024;
inline constexpr long long kMirrorMaxCells = 65536;

// The centre of mirror symmetry, in [0, 1), of the 1-D layer whose blocks are in the
// layer vector's form (right edge, eps re, eps im; blocks[1..3b], b = blockCountLess1 + 1);
// -1 when the profile is not mirror-symmetric, a permittivity is not real, an edge
// is outside 0..1 or decreasing, the last edge is not 1, or there are too many blocks.
double LayerMirrorCentre(const double* blocks, double blockCountLess1);

// The coefficients of eps and 1/eps about x = c, k = 1..2a-1 for m = a - k, as
// LayerFourierCoefficients writes them about 0 (recipCoef may be null).
void CentredFourierCoefficients(int a, const double* blocks, double blockCountLess1, double c,
                                Complex<double>* epsCoef, Complex<double>* recipCoef);

// The centres of a crossed layer (its cell list as the crossed core reads it: groups of
// y edge then (x edge, eps re, eps im) per cell) when it is mirror-symmetric in x and in
// y; false when not, or when its groups' x edges differ.
bool CrossedMirrorCentres(const double* list, double P, double Q, double* cx, double* cy);

// The crossed coefficients about (cx, cy), in CrossedFourierCoefficients' layout.
void CentredCrossedCoefficients(int nx, int ny, const double* list, double P, double Q,
                                double cx, double cy, Complex<double>* epsCoef,
                                Complex<double>* recipCoef);

// T[i][j] *= conj(d_o(i)) d_o(j) for i, j = 1..ns, where o(i) = (i - 1) mod len + 1 and
// d holds d[1..len] (one entry per order; the pattern repeats for each field component).
void ShiftToPeriodFrame(Complex<double>** T, int ns, int len, const Complex<double>* d);

// d[k] = e^(i 2 pi (k - N - 1) c), k = 1..2N+1, the factors of a 1-D layer centred at c.
void MirrorPhases1D(int N, double c, Complex<double>* d);

// d[ix + (jy - 1) nx] = e^(i 2 pi ((ix - (nx + 1) / 2) cx + (jy - (ny + 1) / 2) cy)), the
// factors of a crossed layer centred at (cx, cy).
void MirrorPhasesCrossed(int nx, int ny, double cx, double cy, Complex<double>* d);
