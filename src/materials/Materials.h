// The materials database: one list of materials per refractive-index model, and the
// evaluation of the complex refractive index n + ik of a model entry at a vacuum
// wavelength in micrometres.
//
// A material is referred to only by its model entry: the pair (model type, entry
// index), the model type being an IndexModel code and the entry index the 0-based
// position in that model's list. The order of the lists is therefore part of every
// stored reference.
#pragma once

#include <array>
#include <string>
#include <vector>

// Model codes, stored as plain integers in documents, layer records and shape
// properties. Any other code evaluates as n = 1, k = 0.
enum IndexModel {
  MODEL_CONSTANT = 1,
  MODEL_TABLE = 2,
  MODEL_SCHOTT = 3,
  MODEL_SELLMEIER = 4,
  MODEL_DRUDE = 5,
  MODEL_HERZBERGER = 6,
  MODEL_POLYNOMIAL = 7,
};

// Constant index: n and k (k keeps its sign; a negative k is gain).
class CConstantIndex {
 public:
  std::string m_strName;
  double m_dN = 0.0;
  double m_dK = 0.0;
};

// Free-electron metal: damping gamma and plasma frequency omega_p, both in cm^-1.
class CDrude {
 public:
  std::string m_strName;
  double m_dDamping = 0.0;
  double m_dPlasmaFreq = 0.0;
};

// s = A + sum B_i L^2 / (L^2 - C_i); n = |s^e| (e = 0.5, A = 1 gives the usual form).
class CSellmeier {
 public:
  std::string m_strName;
  double m_dExponent = 0.0;
  double m_dA = 0.0;
  std::array<double, 5> m_dB{};  // strengths B1..B5
  std::array<double, 5> m_dC{};  // resonance terms C1..C5 (um^2)
};

// s = A2 L^2 + A4 L^4 + A0 + Am2 / L^2 + sum B_i / (L^2 - C_i) + D / (L^2 - 0.028);
// n = |s|^e.
class CHerzberger {
 public:
  std::string m_strName;
  double m_dExponent = 0.0;
  double m_dA2 = 0.0;
  double m_dA4 = 0.0;
  double m_dA0 = 0.0;
  double m_dAm2 = 0.0;
  std::array<double, 5> m_dB{};  // pole numerators B1..B5
  std::array<double, 5> m_dC{};  // pole positions C1..C5 (um^2)
  double m_dD = 0.0;             // numerator of the fixed pole at 0.028 um^2
};

// n^2 = A0 + A1 L^2 + A2 / L^2 + A3 / L^4 + A4 / L^6 + A5 / L^8.
class CSchott {
 public:
  std::string m_strName;
  std::array<double, 6> m_dA{};  // A0..A5
};

// n = |a0 + a1 L + ... + a9 L^9|, k = b0 + b1 L + ... + b9 L^9.
class CPoly {
 public:
  std::string m_strName;
  std::array<double, 10> m_dNCoef{};  // a0..a9
  std::array<double, 10> m_dKCoef{};  // b0..b9
};

// Tabulated n and k, one row per wavelength, rows in increasing wavelength; linear
// interpolation between rows. The three arrays always have the same length. Rows of
// equal wavelength may follow each other: n and k then step there, the first row's
// values holding up to that wavelength and the last one's beyond it.
class CTable {
 public:
  std::string m_strName;
  std::vector<double> m_arLambda;
  std::vector<double> m_arN;
  std::vector<double> m_arK;

  // Number of rows (the length of the shortest array, should they ever differ).
  size_t GetRowCount() const;
  void AddRow(double dLambda, double dN, double dK);
  void RemoveAllRows();
  // Puts the rows in increasing wavelength; rows of equal wavelength keep their order
  // (a stable sort), a wavelength that is not a number goes last. Every row stays.
  void SortRows();
};

class CMaterials {
 public:
  // The five free-text lines written after the version line of the materials file.
  std::string m_strHeader1;
  std::string m_strHeader2;
  std::string m_strHeader3;
  std::string m_strHeader4;
  std::string m_strHeader5;

  // One list per model, in the order of the materials file.
  std::vector<CConstantIndex> m_arConstant;
  std::vector<CDrude> m_arDrude;
  std::vector<CSellmeier> m_arSellmeier;
  std::vector<CHerzberger> m_arHerzberger;
  std::vector<CSchott> m_arSchott;
  std::vector<CPoly> m_arPoly;
  std::vector<CTable> m_arTable;

  // Result of the last GetIndex: n and k (k > 0 absorbs, k < 0 is gain).
  double m_dN = 0.0;
  double m_dK = 0.0;

  // 0: gain not allowed, the constant, table and polynomial models report |k|;
  // non-zero: k keeps its sign.
  int m_bAllowGain = 0;

  // Evaluates the model entry (nModel, nEntry) at dLambda (micrometres) and leaves n in
  // m_dN and k in m_dK; read both right after the call. An unknown model code or an
  // entry at or past the end of its list gives n = 1, k = 0. A negative entry index
  // throws std::out_of_range.
  void GetIndex(double dLambda, int nEntry, int nModel);

  // The entry's name; "name error" past the end of its list or for an unknown model,
  // except past the end of the Drude list, which gives an empty string.
  std::string GetName(int nEntry, int nModel) const;

  // Index of the first entry of model nModel whose name equals strName regardless of
  // (ASCII) case; -1 when there is none or the model code is unknown.
  int FindName(int nModel, const std::string& strName) const;

  // Number of entries of model nModel (0 for an unknown code).
  int GetCount(int nModel) const;

  // Empties all seven lists (headers, result pair and gain flag stay).
  void RemoveAll();

  // Adds the built-in default materials to every list that is empty.
  void AddDefaults();

  // The evaluators behind GetIndex, one per model.
  void EvalConstant(int nEntry);
  void EvalTable(double dLambda, int nEntry);
  void EvalSchott(double dLambda, int nEntry);
  void EvalSellmeier(double dLambda, int nEntry);
  void EvalDrude(double dLambda, int nEntry);
  void EvalHerzberger(double dLambda, int nEntry);
  void EvalPolynomial(double dLambda, int nEntry);

 private:
  double ApplyGainRule(double k) const { return m_bAllowGain ? k : (k < 0 ? -k : k); }
};

// The one materials database of the process; every document and frame shares it.
extern CMaterials g_materials;
