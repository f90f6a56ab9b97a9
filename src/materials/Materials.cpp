/*
 * Holds named material entries in one list per model and works out n and k at a wavelength from
 * one of them. An entry is addressed by its model number and its position in that model's list;
 * FindName turns a name into that position. GetIndex picks the evaluator and leaves the result in
 * m_dN and m_dK, which the next call overwrites, so read both before evaluating again. CTable
 * keeps its rows as three parallel columns, and EvalTable relies on them being in ascending order
 * of wavelength.
 */
#include "materials/Materials.h"

#include <algorithm>
#include <cmath>

CMaterials g_materials;

// ---------------------------------------------------------------------------------
// CTable

size_t CTable::GetRowCount() const {
  // The shortest column decides, so a row counts only when it has all three values: columns of 4,
  // 3 and 4 values make 3 rows.
  return std::min({m_arLambda.size(), m_arN.size(), m_arK.size()});
}

// The row goes to the end whatever its wavelength; after adding out of order, call SortRows before
// the table is evaluated.
void CTable::AddRow(double dLambda, double dN, double dK) {
  m_arLambda.push_back(dLambda);
  m_arN.push_back(dN);
  m_arK.push_back(dK);
}

// Sorts row numbers instead of the values, then rebuilds the three columns in that order so that
// each n and k stays with its wavelength. Wavelengths 2, 1, 3 give the order 1, 0, 2.
void CTable::SortRows() {
  const size_t count = GetRowCount();
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  // A strict weak order even with NaN: numbers by value, then every NaN.
  auto before = [this](size_t a, size_t b) {
    const double wa = m_arLambda[a], wb = m_arLambda[b];
    if (std::isnan(wa)) return false;
    return std::isnan(wb) || wa < wb;
  };
  // A table already in order is left untouched; otherwise the rebuilt columns are all cut to the
  // row count.
  if (std::is_sorted(order.begin(), order.end(), before)) return;
  // Stable, so rows with equal wavelengths keep the order in which they were added.
  std::stable_sort(order.begin(), order.end(), before);
  std::vector<double> lambda(count), n(count), k(count);
  for (size_t i = 0; i < count; ++i) {
    lambda[i] = m_arLambda[order[i]];
    n[i] = m_arN[order[i]];
    k[i] = m_arK[order[i]];
  }
  m_arLambda = std::move(lambda);
  m_arN = std::move(n);
  m_arK = std::move(k);
}

void CTable::RemoveAllRows() {
  m_arLambda.clear();
  m_arN.clear();
  m_arK.clear();
}

// ---------------------------------------------------------------------------------
// CMaterials

namespace {

// The list entry nEntry, or null past the end; a negative index throws
// std::out_of_range like any bounds-checked array access.
template <class T>
const T* EntryOrNull(const std::vector<T>& list, int nEntry) {
  if (nEntry >= 0 && static_cast<size_t>(nEntry) >= list.size()) return nullptr;
  // A negative index becomes a huge size_t in the cast (-1 the largest), which is what makes at()
  // throw.
  return &list.at(static_cast<size_t>(nEntry));
}

// Unlike EntryOrNull, a negative index does not throw here; it gets the fallback text, as one past
// the end does.
template <class T>
std::string NameOf(const std::vector<T>& list, int nEntry, const char* pszPastEnd) {
  if (nEntry < 0 || static_cast<size_t>(nEntry) >= list.size()) return pszPastEnd;
  return list[static_cast<size_t>(nEntry)].m_strName;
}

// Folds only the ASCII letters A to Z; other bytes must match exactly, so accented letters in
// UTF-8 still differ by case.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return true;
}

// With duplicate names the first entry wins.
template <class T>
int FindIn(const std::vector<T>& list, const std::string& strName) {
  for (size_t i = 0; i < list.size(); ++i)
    if (EqualNoCase(list[i].m_strName, strName)) return static_cast<int>(i);
  return -1;
}

}  // namespace

void CMaterials::GetIndex(double dLambda, int nEntry, int nModel) {
  switch (nModel) {
    case MODEL_CONSTANT: EvalConstant(nEntry); break;
    case MODEL_TABLE: EvalTable(dLambda, nEntry); break;
    case MODEL_SCHOTT: EvalSchott(dLambda, nEntry); break;
    case MODEL_SELLMEIER: EvalSellmeier(dLambda, nEntry); break;
    case MODEL_DRUDE: EvalDrude(dLambda, nEntry); break;
    case MODEL_HERZBERGER: EvalHerzberger(dLambda, nEntry); break;
    case MODEL_POLYNOMIAL: EvalPolynomial(dLambda, nEntry); break;
    // An unknown model number gives vacuum, n = 1 and k = 0, and the entry number is not looked
    // at.
    default:
      m_dN = 1.0;
      m_dK = 0.0;
      break;
  }
}

std::string CMaterials::GetName(int nEntry, int nModel) const {
  static const char kNameError[] = "name error";
  switch (nModel) {
    case MODEL_CONSTANT: return NameOf(m_arConstant, nEntry, kNameError);
    case MODEL_TABLE: return NameOf(m_arTable, nEntry, kNameError);
    case MODEL_SCHOTT: return NameOf(m_arSchott, nEntry, kNameError);
    case MODEL_SELLMEIER: return NameOf(m_arSellmeier, nEntry, kNameError);
    case MODEL_DRUDE: return NameOf(m_arDrude, nEntry, "");
    case MODEL_HERZBERGER: return NameOf(m_arHerzberger, nEntry, kNameError);
    case MODEL_POLYNOMIAL: return NameOf(m_arPoly, nEntry, kNameError);
    default: return kNameError;
  }
}

// The position holds only until the list changes. Check for -1 before passing it to GetIndex,
// whose evaluators throw on a negative entry.
int CMaterials::FindName(int nModel, const std::string& strName) const {
  switch (nModel) {
    case MODEL_CONSTANT: return FindIn(m_arConstant, strName);
    case MODEL_TABLE: return FindIn(m_arTable, strName);
    case MODEL_SCHOTT: return FindIn(m_arSchott, strName);
    case MODEL_SELLMEIER: return FindIn(m_arSellmeier, strName);
    case MODEL_DRUDE: return FindIn(m_arDrude, strName);
    case MODEL_HERZBERGER: return FindIn(m_arHerzberger, strName);
    case MODEL_POLYNOMIAL: return FindIn(m_arPoly, strName);
    default: return -1;
  }
}

int CMaterials::GetCount(int nModel) const {
  size_t n = 0;
  switch (nModel) {
    case MODEL_CONSTANT: n = m_arConstant.size(); break;
    case MODEL_TABLE: n = m_arTable.size(); break;
    case MODEL_SCHOTT: n = m_arSchott.size(); break;
    case MODEL_SELLMEIER: n = m_arSellmeier.size(); break;
    case MODEL_DRUDE: n = m_arDrude.size(); break;
    case MODEL_HERZBERGER: n = m_arHerzberger.size(); break;
    case MODEL_POLYNOMIAL: n = m_arPoly.size(); break;
    default: break;
  }
  return static_cast<int>(n);
}

void CMaterials::RemoveAll() {
  m_arConstant.clear();
  m_arDrude.clear();
  m_arSellmeier.clear();
  m_arHerzberger.clear();
  m_arSchott.clear();
  m_arPoly.clear();
  m_arTable.clear();
}

// Fills only the lists that are empty, so existing entries are kept and a second call adds
// nothing.
void CMaterials::AddDefaults() {
  if (m_arConstant.empty()) {
    m_arConstant.push_back({"Ones", 1.0, 0.0});
    m_arConstant.push_back({"One.25", 1.25, 0.0});
    m_arConstant.push_back({"One.5", 1.5, 0.0});
  }
  if (m_arDrude.empty()) m_arDrude.push_back({"Aluminum", 647.0, 119000.0});
  if (m_arSellmeier.empty()) {
    CSellmeier s;
    s.m_strName = "FulsedSilica";
    s.m_dExponent = 0.5;
    s.m_dA = 1.0;
    s.m_dB = {0.696166, 0.407943, 0.897479, 0.0, 0.0};
    // These are subtracted from the squared wavelength, so they are squares themselves, in um^2.
    s.m_dC = {0.00467915, 0.0135121, 97.934, 0.0, 0.0};
    m_arSellmeier.push_back(s);
  }
  if (m_arHerzberger.empty()) {
    CHerzberger h;
    h.m_strName = "MgO(IRTR-5)";
    h.m_dExponent = 1.0;
    h.m_dA2 = -0.00309946;
    h.m_dA4 = -9.61396e-06;
    h.m_dA0 = 1.72005;
    h.m_dAm2 = 0.0;
    h.m_dB = {0.00561194, 0.0, 0.0, 0.0, 0.0};
    h.m_dC = {0.028, 0.0, 0.0, 0.0, 0.0};
    h.m_dD = -1.09862e-05;
    m_arHerzberger.push_back(h);
  }
  if (m_arSchott.empty()) {
    CSchott s;
    s.m_strName = "BK7";
    s.m_dA = {2.27189, -0.0101081, 0.0105925, 0.00020817, -7.64725e-06, 4.24099e-07};
    m_arSchott.push_back(s);
  }
  if (m_arPoly.empty()) {
    CPoly p;
    p.m_strName = "type1";
    // The position in the array is the power of the wavelength: this entry's n is 1.5 + 0.2 *
    // lambda, or 1.7 at 1 um.
    p.m_dNCoef = {1.5, 0.2, 0, 0, 0, 0, 0, 0, 0, 0};
    p.m_dKCoef = {0, -0.1, 0.095, -0.1, 0, 0, 0, 0, 0, 0};
    m_arPoly.push_back(p);
  }
  if (m_arTable.empty()) {
    CTable t;
    t.m_strName = "constant";
    t.AddRow(0.3, 1.0, 0.0);
    t.AddRow(1.0, 1.0, 0.0);
    t.AddRow(2.0, 1.0, 0.0);
    t.AddRow(5.0, 1.0, 0.0);
    m_arTable.push_back(t);
  }
}

// ---------------------------------------------------------------------------------
// Evaluators. Each writes both m_dN and m_dK on every path; an entry past the end of
// its list gives (1, 0).

void CMaterials::EvalConstant(int nEntry) {
  const CConstantIndex* p = EntryOrNull(m_arConstant, nEntry);
  if (!p) {
    m_dN = 1.0;
    m_dK = 0.0;
    return;
  }
  m_dN = p->m_dN;  // as stored, even when negative
  m_dK = ApplyGainRule(p->m_dK);
}

// The series gives n squared, hence the square root at the end. BK7 from AddDefaults at 1 um sums
// to about 2.2726, so n is about 1.5075.
void CMaterials::EvalSchott(double dLambda, int nEntry) {
  const CSchott* p = EntryOrNull(m_arSchott, nEntry);
  if (!p) {
    m_dN = 1.0;
    m_dK = 0.0;
    return;
  }
  const std::array<double, 6>& a = p->m_dA;
  const double L = dLambda;
  double s = a[0];
  // At wavelength zero the inverse powers would divide by zero, so only the constant term is used.
  if (L != 0.0) {
    s = s + a[1] * (L * L);
    s = s + a[2] / (L * L);
    s = s + a[3] / std::pow(L, 4);
    s = s + a[4] / std::pow(L, 6);
    s = s + a[5] / std::pow(L, 8);
  }
  m_dN = std::sqrt(std::fabs(s));
  m_dK = 0.0;
}

void CMaterials::EvalSellmeier(double dLambda, int nEntry) {
  const CSellmeier* p = EntryOrNull(m_arSellmeier, nEntry);
  if (!p) {
    m_dN = 1.0;
    m_dK = 0.0;
    return;
  }
  const double L2 = dLambda * dLambda;
  double s = p->m_dA;
  for (int i = 0; i < 5; ++i) s = p->m_dB[i] * L2 / (L2 - p->m_dC[i]) + s;
  // Exponent 0 means that the sum is taken as it is; pow would turn it into 1.
  if (s != 0.0 && p->m_dExponent != 0.0) s = std::pow(s, p->m_dExponent);
  m_dN = std::fabs(s);
  m_dK = 0.0;
}

// The default MgO entry has exponent 1, so its sum is already n: about 1.7227 at 1 um.
void CMaterials::EvalHerzberger(double dLambda, int nEntry) {
  const CHerzberger* p = EntryOrNull(m_arHerzberger, nEntry);
  if (!p) {
    m_dN = 1.0;
    m_dK = 0.0;
    return;
  }
  const double L2 = dLambda * dLambda;
  double s = p->m_dA2 * L2 + (p->m_dA4 * (L2 * L2) + p->m_dA0);
  s = s + p->m_dAm2 / L2;
  for (int i = 0; i < 5; ++i) s = s + p->m_dB[i] / (L2 - p->m_dC[i]);
  // The fixed pole at 0.028 um^2, left out when hit exactly.
  if (L2 != 0.028) s = s + p->m_dD / (L2 - 0.028);
  // The sign goes before the power is taken, because pow of a negative number with a fractional
  // exponent is NaN.
  s = std::fabs(s);
  m_dN = (p->m_dExponent != 0.0 && s != 0.0) ? std::pow(s, p->m_dExponent) : s;
  m_dK = 0.0;
}

void CMaterials::EvalDrude(double dLambda, int nEntry) {
  const CDrude* p = EntryOrNull(m_arDrude, nEntry);
  if (!p) {
    m_dN = 1.0;
    m_dK = 0.0;
    return;
  }
  // Principal square root of the free-electron permittivity -P + iQ (no background
  // term); k is never negative, so the gain rule does not apply.
  const double gamma = p->m_dDamping;
  // Damping and plasma frequency are combined with nu below, so both must be wavenumbers in cm^-1
  // too.
  const double wp2 = p->m_dPlasmaFreq * p->m_dPlasmaFreq;
  // The wavelength is in um: 0.5 um gives 20000.
  const double nu = 10000.0 / dLambda;  // wavenumber in cm^-1
  const double P = wp2 / (gamma * gamma + nu * nu);
  const double Q = wp2 * gamma / (nu * (nu * nu + gamma * gamma));
  const double R = std::sqrt(std::sqrt(P * P + Q * Q));
  // The angle of -P + iQ is pi less atan(Q / P), so after halving, n takes the sine and k the
  // cosine. With P = 3 and Q = 4, R is the root of 5 and the result is n = 1, k = 2; indeed (1 +
  // 2i) squared is -3 + 4i.
  double phi = (P != 0.0) ? std::atan(Q / P) : 0.0;
  phi = phi * 0.5;
  m_dN = std::fabs(R * std::sin(phi));
  m_dK = std::fabs(R * std::cos(phi));
}

void CMaterials::EvalPolynomial(double dLambda, int nEntry) {
  const CPoly* p = EntryOrNull(m_arPoly, nEntry);
  if (!p) {
    m_dN = 1.0;
    m_dK = 0.0;
    return;
  }
  // Horner's scheme from the ninth power down: each step multiplies by the wavelength and adds the
  // next lower coefficient, so no powers are computed.
  double N = p->m_dNCoef[9];
  double K = p->m_dKCoef[9];
  for (int j = 8; j >= 0; --j) {
    N = N * dLambda + p->m_dNCoef[j];
    K = K * dLambda + p->m_dKCoef[j];
  }
  m_dN = std::fabs(N);
  m_dK = ApplyGainRule(K);
}

// Interpolates linearly between the two rows around the wavelength; outside the table the nearest
// end row is used, with no extrapolation.
void CMaterials::EvalTable(double dLambda, int nEntry) {
  m_dN = 1.0;
  const CTable* p = EntryOrNull(m_arTable, nEntry);
  if (!p) {
    m_dK = 0.0;
    return;
  }
  const size_t count = p->GetRowCount();
  const double L = dLambda;
  // Ends at the first row whose wavelength is not below L, or at count when L lies beyond them
  // all.
  size_t i = 0;
  while (i < count && !(L <= p->m_arLambda[i])) ++i;

  if (i == 0) {
    // At or below the first wavelength (or no rows): the first row as stored.
    m_dN = count > 0 ? p->m_arN[0] : 1.0;
    m_dK = count > 0 ? p->m_arK[0] : 0.0;
    return;
  }
  // i is at least 1 here, so row a exists; row b does not when i equals count.
  const size_t a = i - 1;
  const size_t b = i;
  const double na = std::fabs(p->m_arN[a]);
  const double ka = ApplyGainRule(p->m_arK[a]);
  const double wa = std::fabs(p->m_arLambda[a]);
  double nb = na, kb = ka, wb = wa;  // beyond the last row: the last row itself
  if (b < count) {
    nb = std::fabs(p->m_arN[b]);
    kb = ApplyGainRule(p->m_arK[b]);
    wb = std::fabs(p->m_arLambda[b]);
  }
  // True beyond the last row and for two rows of equal wavelength, where the division below would
  // be by zero.
  if (wb == wa) {
    m_dN = na;
    m_dK = ka;
    return;
  }
  // The fraction of the way from row a to row b: for rows at 1.0 and 2.0 with n 1.5 and 1.7, a
  // wavelength of 1.25 gives t = 0.25 and n = 1.55.
  const double t = std::fabs(wa - L) / (wb - wa);
  m_dN = std::fabs(na + t * (nb - na));
  m_dK = ApplyGainRule(ka + t * (kb - ka));
}
