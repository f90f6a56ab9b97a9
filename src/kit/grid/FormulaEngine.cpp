#include "kit/grid/FormulaEngine.h"

#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <mutex>
#include <span>
#include <unordered_map>

#include "kit/grid/FormulaReferences.h"
#include "kit/grid/GridFormula.h"
#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"

namespace kit {

namespace detail {

// A compiled muparser expression, shared by every formula whose rewritten expression
// is the same ("SUM(_r0)" serves every "=SUM(...)" of one range). Its variables are
// the slots, which each evaluation fills with the cells of the formula at hand.
struct SharedParser {
  std::mutex lock;  // held while the slots are filled and read
  mu::Parser parser;
  std::vector<double> slots;  // one per cell reference, then one per range
  std::string key;
};

// An interned formula text: every cell holding the same text refers to one of these,
// which keeps the text's compiled form for the name table it was compiled against.
struct FormulaText {
  std::string expr;
  unsigned uses = 0;
  unsigned generation = 0;  // the engine state it was compiled for; 0: not compiled
  FormulaError error = FormulaError::None;
  std::vector<CellPos> refs;
  std::vector<CellRange> ranges;
  std::shared_ptr<SharedParser> parser;
};

namespace {

// The process's table of formula texts (grids live on the user-interface thread; the
// lock keeps the table itself sound should another thread build a grid).
struct TextTable {
  std::mutex lock;
  std::unordered_map<std::string_view, FormulaText*> texts;
  std::unordered_map<std::string, std::weak_ptr<SharedParser>> parsers;
};

TextTable& Table() {
  static TextTable* table = new TextTable;  // never destroyed: cells may outlive statics
  return *table;
}

FormulaText* AcquireText(std::string_view expr) {
  TextTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.texts.find(expr);
  if (it != t.texts.end()) {
    ++it->second->uses;
    return it->second;
  }
  auto* text = new FormulaText;
  text->expr.assign(expr);
  text->uses = 1;
  t.texts.emplace(std::string_view(text->expr), text);
  return text;
}

void ReleaseText(FormulaText* text) {
  TextTable& t = Table();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (--text->uses != 0) return;
    t.texts.erase(std::string_view(text->expr));
  }
  delete text;  // outside the lock: its parser's release takes it
}

// ---- a pool of formula objects -------------------------------------------------------------

constexpr std::size_t kSlot = 32;
constexpr std::size_t kSlotsPerChunk = 2048;

struct FormulaPool {
  std::mutex lock;
  void* free = nullptr;  // a list through the first bytes of each free slot
  std::vector<std::unique_ptr<unsigned char[]>> chunks;
};

FormulaPool& Pool() {
  static FormulaPool* pool = new FormulaPool;  // never destroyed: cells may outlive statics
  return *pool;
}

}  // namespace

static_assert(sizeof(Formula) <= kSlot, "formula objects fill one pool slot");

void* Formula::operator new(std::size_t size) {
  (void)size;  // sizeof(Formula), which fits a slot
  FormulaPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  if (!pool.free) {
    auto chunk = std::make_unique<unsigned char[]>(kSlot * kSlotsPerChunk);
    for (std::size_t i = kSlotsPerChunk; i-- > 0;) {
      void* slot = chunk.get() + i * kSlot;
      std::memcpy(slot, &pool.free, sizeof(void*));
      pool.free = slot;
    }
    pool.chunks.push_back(std::move(chunk));
  }
  void* p = pool.free;
  std::memcpy(&pool.free, p, sizeof(void*));
  return p;
}

void Formula::operator delete(void* p) noexcept {
  if (!p) return;
  FormulaPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  std::memcpy(p, &pool.free, sizeof(void*));
  pool.free = p;
}

Formula::Formula(std::string_view expression) : text(AcquireText(expression)) {}

Formula::~Formula() {
  SetDisplay(std::string_view());
  ReleaseText(text);
}

const std::string& Formula::Expr() const { return text->expr; }

std::string_view Formula::Display() const {
  if (m_displayLength != kHeapDisplay) return std::string_view(m_display, m_displayLength);
  const char* p;
  std::uint32_t n;
  std::memcpy(&p, m_display, sizeof p);
  std::memcpy(&n, m_display + sizeof p, sizeof n);
  return std::string_view(p, n);
}

void Formula::SetDisplay(std::string_view t) {
  if (m_displayLength == kHeapDisplay) {
    char* p;
    std::memcpy(&p, m_display, sizeof p);
    delete[] p;
  }
  if (t.size() <= sizeof m_display) {
    if (!t.empty()) std::memcpy(m_display, t.data(), t.size());
    m_displayLength = static_cast<std::uint8_t>(t.size());
    return;
  }
  char* p = new char[t.size()];
  std::memcpy(p, t.data(), t.size());
  const auto n = static_cast<std::uint32_t>(t.size());
  std::memcpy(m_display, &p, sizeof p);
  std::memcpy(m_display + sizeof p, &n, sizeof n);
  m_displayLength = kHeapDisplay;
}

}  // namespace detail

using detail::Formula;
using detail::FormulaText;
using detail::SharedParser;

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- ranges as arguments -----------------------------------------------------------
//
// muparser passes numbers only. A range argument of a list function becomes a
// variable holding a NaN whose payload names the range; the list functions expand
// such arguments into the range's cells. The formula rewriter lets a range stand
// only as a whole argument of a list function, so no arithmetic ever sees one.

constexpr std::uint64_t kTagMask = 0xFFFFFF0000000000ULL;
constexpr std::uint64_t kTagBits = 0x7FFA5A0000000000ULL;

double MakeTag(std::uint32_t k) {
  const std::uint64_t bits = kTagBits | k;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

bool DecodeTag(double d, std::uint32_t& k) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  if ((bits & kTagMask) != kTagBits) return false;
  k = static_cast<std::uint32_t>(bits & 0xFFFFFFFFULL);
  return true;
}

struct EvalFailure {
  FormulaError error;
};

enum class CellKind { Empty, Number, Text, Error };

struct EvalContext {
  const GridModel* grid = nullptr;
  const std::vector<CellRange>* ranges = nullptr;  // the ranges of the formula evaluated
  // Reads one cell of the grid (set by the engine, which may see the cells).
  CellKind (*read)(const GridModel&, int, int, double&, FormulaError&) = nullptr;
  // Calls fn for each existing cell position of a range (rows and row lengths clamped).
  void (*forRange)(const GridModel&, const CellRange&, void*, void (*)(void*, int, int)) = nullptr;
};

thread_local EvalContext* t_ctx = nullptr;

// Calls fn(value) for every number among the arguments, expanding ranges.
template <class Fn>
void ForEachValue(const double* args, int n, Fn&& fn) {
  for (int i = 0; i < n; ++i) {
    std::uint32_t k = 0;
    if (!DecodeTag(args[i], k)) {
      fn(args[i]);
      continue;
    }
    const EvalContext* ctx = t_ctx;
    if (!ctx || k >= ctx->ranges->size()) throw EvalFailure{FormulaError::Value};
    struct Visit {
      const EvalContext* ctx;
      Fn* fn;
    } visit{ctx, &fn};
    ctx->forRange(*ctx->grid, (*ctx->ranges)[k], &visit, [](void* p, int r, int c) {
      auto* v = static_cast<Visit*>(p);
      double value = 0;
      FormulaError e = FormulaError::None;
      switch (v->ctx->read(*v->ctx->grid, r, c, value, e)) {
        case CellKind::Number: (*v->fn)(value); break;
        case CellKind::Error: throw EvalFailure{e};
        case CellKind::Empty:
        case CellKind::Text: break;
      }
    });
  }
}

double FnSum(const double* a, int n) {
  double s = 0;
  ForEachValue(a, n, [&](double v) { s += v; });
  return s;
}
double FnSumSq(const double* a, int n) {
  double s = 0;
  ForEachValue(a, n, [&](double v) { s += v * v; });
  return s;
}
double FnProduct(const double* a, int n) {
  double p = 1;
  ForEachValue(a, n, [&](double v) { p *= v; });
  return p;
}
double FnCount(const double* a, int n) {
  double c = 0;
  ForEachValue(a, n, [&](double v) {
    if (std::isfinite(v)) c += 1;
  });
  return c;
}
double FnAverage(const double* a, int n) {
  double s = 0, c = 0;
  ForEachValue(a, n, [&](double v) { s += v, c += 1; });
  return c > 0 ? s / c : NAN;
}
double FnMin(const double* a, int n) {
  double m = INFINITY;
  bool any = false;
  ForEachValue(a, n, [&](double v) {
    if (std::isnan(v) || v < m) m = std::isnan(m) ? m : v;
    any = true;
  });
  return any ? m : 0.0;
}
double FnMax(const double* a, int n) {
  double m = -INFINITY;
  bool any = false;
  ForEachValue(a, n, [&](double v) {
    if (std::isnan(v) || v > m) m = std::isnan(m) ? m : v;
    any = true;
  });
  return any ? m : 0.0;
}
double FnStdev(const double* a, int n) {
  std::vector<double> v;
  ForEachValue(a, n, [&](double x) { v.push_back(x); });
  if (v.size() < 2) return NAN;
  double mean = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  return std::sqrt(ss / static_cast<double>(v.size() - 1));
}
double FnAnd(const double* a, int n) {
  double r = 1;
  ForEachValue(a, n, [&](double v) {
    if (std::isnan(v)) r = NAN;
    else if (v == 0 && !std::isnan(r)) r = 0;
  });
  return r;
}
double FnOr(const double* a, int n) {
  double r = 0;
  ForEachValue(a, n, [&](double v) {
    if (std::isnan(v)) r = NAN;
    else if (v != 0 && !std::isnan(r)) r = 1;
  });
  return r;
}
double FnIf(const double* a, int n) {
  if (n < 2 || n > 3) throw EvalFailure{FormulaError::Value};
  if (std::isnan(a[0])) return NAN;
  return a[0] != 0 ? a[1] : (n == 3 ? a[2] : 0.0);
}
double FnLog(const double* a, int n) {
  if (n < 1 || n > 2) throw EvalFailure{FormulaError::Value};
  const double base = n == 2 ? a[1] : 10.0;
  return std::log(a[0]) / std::log(base);
}

double FnAbs(double x) { return std::fabs(x); }
double FnSqrt(double x) { return std::sqrt(x); }
double FnExp(double x) { return std::exp(x); }
double FnLn(double x) { return std::log(x); }
double FnLog10(double x) { return std::log10(x); }
double FnSin(double x) { return std::sin(x); }
double FnCos(double x) { return std::cos(x); }
double FnTan(double x) { return std::tan(x); }
double FnAsin(double x) { return std::asin(x); }
double FnAcos(double x) { return std::acos(x); }
double FnAtan(double x) { return std::atan(x); }
double FnSinh(double x) { return std::sinh(x); }
double FnCosh(double x) { return std::cosh(x); }
double FnTanh(double x) { return std::tanh(x); }
double FnInt(double x) { return std::floor(x); }
double FnTrunc(double x) { return std::trunc(x); }
double FnSign(double x) { return std::isnan(x) ? x : (x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0)); }
double FnDegrees(double x) { return x * 180.0 / kPi; }
double FnRadians(double x) { return x * kPi / 180.0; }
double FnNot(double x) { return std::isnan(x) ? x : (x == 0 ? 1.0 : 0.0); }
double FnIsError(double x) { return std::isfinite(x) ? 0.0 : 1.0; }
// ATAN2(x, y): the angle of the point (x, y), as worksheets define it.
double FnAtan2(double x, double y) { return std::atan2(y, x); }
double FnMod(double a, double b) { return b == 0 ? NAN : a - b * std::floor(a / b); }
double FnPower(double a, double b) { return std::pow(a, b); }
double FnRound(double x, double digits) {
  if (!std::isfinite(x) || !std::isfinite(digits)) return NAN;
  const double d = std::trunc(digits);
  if (d > 300 || d < -300) return d > 0 ? x : 0.0;
  const double f = std::pow(10.0, d);
  return std::round(x * f) / f;
}
double FnPi() { return kPi; }

struct FunctionDef {
  const char* name;
  bool takesRanges;
};

const FunctionDef kFunctions[] = {
    {"SUM", true},     {"AVERAGE", true}, {"MIN", true},     {"MAX", true},   {"COUNT", true},
    {"PRODUCT", true}, {"SUMSQ", true},   {"STDEV", true},   {"AND", true},   {"OR", true},
    {"IF", false},     {"LOG", false},    {"ABS", false},    {"SQRT", false}, {"EXP", false},
    {"LN", false},     {"LOG10", false},  {"SIN", false},    {"COS", false},  {"TAN", false},
    {"ASIN", false},   {"ACOS", false},   {"ATAN", false},   {"SINH", false}, {"COSH", false},
    {"TANH", false},   {"INT", false},    {"TRUNC", false},  {"SIGN", false}, {"DEGREES", false},
    {"RADIANS", false}, {"NOT", false},   {"ISERROR", false}, {"ATAN2", false}, {"MOD", false},
    {"POWER", false},  {"ROUND", false},  {"PI", false},
};

const FunctionDef* FindFunction(std::string_view upper) {
  for (const FunctionDef& f : kFunctions)
    if (upper == f.name) return &f;
  return nullptr;
}

void DefineFunctions(mu::Parser& p) {
  p.ClearFun();
  p.ClearConst();
  p.ClearPostfixOprt();
  // List functions are never folded at parse time: their ranges are read at evaluation.
  p.DefineFun("SUM", FnSum, false);
  p.DefineFun("AVERAGE", FnAverage, false);
  p.DefineFun("MIN", FnMin, false);
  p.DefineFun("MAX", FnMax, false);
  p.DefineFun("COUNT", FnCount, false);
  p.DefineFun("PRODUCT", FnProduct, false);
  p.DefineFun("SUMSQ", FnSumSq, false);
  p.DefineFun("STDEV", FnStdev, false);
  p.DefineFun("AND", FnAnd, false);
  p.DefineFun("OR", FnOr, false);
  p.DefineFun("IF", FnIf, false);
  p.DefineFun("LOG", FnLog, false);
  p.DefineFun("ABS", FnAbs);
  p.DefineFun("SQRT", FnSqrt);
  p.DefineFun("EXP", FnExp);
  p.DefineFun("LN", FnLn);
  p.DefineFun("LOG10", FnLog10);
  p.DefineFun("SIN", FnSin);
  p.DefineFun("COS", FnCos);
  p.DefineFun("TAN", FnTan);
  p.DefineFun("ASIN", FnAsin);
  p.DefineFun("ACOS", FnAcos);
  p.DefineFun("ATAN", FnAtan);
  p.DefineFun("SINH", FnSinh);
  p.DefineFun("COSH", FnCosh);
  p.DefineFun("TANH", FnTanh);
  p.DefineFun("INT", FnInt);
  p.DefineFun("TRUNC", FnTrunc);
  p.DefineFun("SIGN", FnSign);
  p.DefineFun("DEGREES", FnDegrees);
  p.DefineFun("RADIANS", FnRadians);
  p.DefineFun("NOT", FnNot);
  p.DefineFun("ISERROR", FnIsError);
  p.DefineFun("ATAN2", FnAtan2);
  p.DefineFun("MOD", FnMod);
  p.DefineFun("POWER", FnPower);
  p.DefineFun("ROUND", FnRound);
  p.DefineFun("PI", FnPi);
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ---- the rewriter: formula text -> muparser expression --------------------------------

struct Rewrite {
  std::string out;
  std::vector<CellPos> refs;
  std::vector<CellRange> ranges;
  FormulaError error = FormulaError::None;
  bool usesNames = false;  // the result depends on the named ranges
};

constexpr size_t kMaxFormulaLength = 8000;

Rewrite RewriteFormula(std::string_view s, const FormulaEngine& engine) {
  Rewrite rw;
  if (s.size() > kMaxFormulaLength) {
    rw.error = FormulaError::Syntax;
    return rw;
  }
  enum class Prev { None, Open, Comma, Other };
  std::vector<bool> parens;  // per open parenthesis: a list function's argument list
  Prev prev = Prev::None;
  const size_t n = s.size();
  auto fail = [&rw](FormulaError e) {
    if (rw.error == FormulaError::None) rw.error = e;
  };
  auto skip = [&](size_t j) {
    while (j < n && IsSpace(s[j])) ++j;
    return j;
  };
  auto addRef = [&rw](CellPos p) {
    size_t i = 0;
    while (i < rw.refs.size() && !(rw.refs[i] == p)) ++i;
    if (i == rw.refs.size()) rw.refs.push_back(p);
    rw.out += " _v" + std::to_string(i) + " ";
  };
  // A range is accepted only as a whole argument of a list function.
  auto addRange = [&](const CellRange& r, size_t after) {
    const size_t j = skip(after);
    const bool ends = j < n && (s[j] == ',' || s[j] == ')');
    if (parens.empty() || !parens.back() || !(prev == Prev::Open || prev == Prev::Comma) || !ends) {
      fail(FormulaError::Value);
      return false;
    }
    rw.out += " _r" + std::to_string(rw.ranges.size()) + " ";
    rw.ranges.push_back(r);
    return true;
  };

  size_t i = 0;
  while (i < n && rw.error == FormulaError::None) {
    const char ch = s[i];
    if (IsSpace(ch)) {
      rw.out += ' ';
      ++i;
      continue;
    }
    if (IsDigit(ch) || (ch == '.' && i + 1 < n && IsDigit(s[i + 1]))) {
      size_t j = i;
      while (j < n && IsDigit(s[j])) ++j;
      if (j < n && s[j] == '.') {
        ++j;
        while (j < n && IsDigit(s[j])) ++j;
      }
      if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < n && IsDigit(s[k])) {
          j = k;
          while (j < n && IsDigit(s[j])) ++j;
        }
      }
      if (j < n && (IsAlpha(s[j]) || s[j] == '_' || s[j] == '$' || s[j] == '.')) {
        fail(FormulaError::Syntax);
        break;
      }
      const std::string number(s.substr(i, j - i));
      if (!std::isfinite(StrToD(number.c_str()))) {  // "1e400"
        fail(FormulaError::Num);
        break;
      }
      rw.out += number;
      i = j;
      prev = Prev::Other;
      continue;
    }
    if (IsAlpha(ch) || ch == '_' || ch == '$') {
      size_t j = i;
      while (j < n && (IsAlpha(s[j]) || IsDigit(s[j]) || s[j] == '_' || s[j] == '$')) ++j;
      const std::string_view id = s.substr(i, j - i);
      const size_t k = skip(j);
      // A name followed by "(" is a function, even one that reads like a cell ("LOG10").
      const auto p = k < n && s[k] == '(' ? std::nullopt : ParseCellName(id);
      if (p) {
        if (k < n && s[k] == ':') {
          const size_t m = skip(k + 1);
          size_t e = m;
          while (e < n && (IsAlpha(s[e]) || IsDigit(s[e]) || s[e] == '$')) ++e;
          const auto q = ParseCellName(s.substr(m, e - m));
          if (!q) {
            fail(FormulaError::Syntax);
            break;
          }
          if (!addRange(CellRange::Cells(p->row, p->col, q->row, q->col), e)) break;
          i = e;
          prev = Prev::Other;
          continue;
        }
        addRef(*p);
        i = j;
        prev = Prev::Other;
        continue;
      }
      if (id.find('$') != std::string_view::npos) {
        fail(FormulaError::Syntax);
        break;
      }
      const std::string up = Upper(id);
      if (k < n && s[k] == '(') {
        const FunctionDef* fn = FindFunction(up);
        if (!fn) {
          fail(FormulaError::Name);
          break;
        }
        rw.out += up;
        rw.out += '(';
        parens.push_back(fn->takesRanges);
        i = k + 1;
        prev = Prev::Open;
        continue;
      }
      if (up == "TRUE" || up == "FALSE") {
        rw.out += up == "TRUE" ? " 1 " : " 0 ";
        i = j;
        prev = Prev::Other;
        continue;
      }
      rw.usesNames = true;
      const auto r = engine.LookupName(id);
      if (!r) {
        fail(FormulaError::Name);
        break;
      }
      if (r->IsSingleCell())
        addRef(CellPos{r->top, r->left});
      else if (!addRange(*r, j))
        break;
      i = j;
      prev = Prev::Other;
      continue;
    }
    // A reference whose cell was removed (FormulaReferences.h): the formula's value is
    // that error.
    if (ch == '#' && s.substr(i, std::strlen(kRefErrorText)) == kRefErrorText) {
      fail(FormulaError::Ref);
      break;
    }
    const char next = i + 1 < n ? s[i + 1] : '\0';
    switch (ch) {
      case '(':
        parens.push_back(false);
        rw.out += '(';
        prev = Prev::Open;
        break;
      case ')':
        if (parens.empty()) fail(FormulaError::Syntax);
        else parens.pop_back();
        rw.out += ')';
        prev = Prev::Other;
        break;
      case ',':
        if (parens.empty()) fail(FormulaError::Syntax);
        rw.out += ',';
        prev = Prev::Comma;
        break;
      case '+': case '-': case '*': case '/': case '^':
        rw.out += ch;
        prev = Prev::Other;
        break;
      case '<':
        if (next == '=') rw.out += "<=", ++i;
        else if (next == '>') rw.out += "!=", ++i;
        else rw.out += '<';
        prev = Prev::Other;
        break;
      case '>':
        if (next == '=') rw.out += ">=", ++i;
        else rw.out += '>';
        prev = Prev::Other;
        break;
      case '=':
        if (next == '=') ++i;
        rw.out += "==";
        prev = Prev::Other;
        break;
      case '!':
        if (next == '=') {
          rw.out += "!=";
          ++i;
        } else {
          fail(FormulaError::Syntax);
        }
        prev = Prev::Other;
        break;
      default:
        fail(FormulaError::Syntax);
        break;
    }
    ++i;
  }
  if (rw.error == FormulaError::None && !parens.empty()) rw.error = FormulaError::Syntax;
  return rw;
}

}  // namespace

// ---- reading cells ------------------------------------------------------------------------

namespace {

CellKind ReadCellImpl(const GridModel& g, int r, int c, double& value, FormulaError& error);
void ForRangeImpl(const GridModel& g, const CellRange& range, void* user, void (*fn)(void*, int, int));

CellKind ClassifyText(std::string_view t, double& value) {
  if (t.empty()) {
    value = 0;
    return CellKind::Empty;
  }
  char buf[64];
  std::string big;
  const char* p;
  if (t.size() < sizeof buf) {
    std::memcpy(buf, t.data(), t.size());
    buf[t.size()] = '\0';
    p = buf;
  } else {
    big.assign(t);
    p = big.c_str();
  }
  const char* end = nullptr;
  value = StrToD(p, &end);
  if (end == p || !std::isfinite(value)) {  // "NAN" and the like read as text
    value = 0;
    return CellKind::Text;
  }
  return CellKind::Number;
}

}  // namespace

// The engine reads the grid's cells directly (it is the grid's friend); these two
// statics give the callbacks that access.
struct FormulaEngineAccess {
  static CellKind Read(const GridModel& g, int r, int c, double& value, FormulaError& error) {
    const detail::Cell* cell = g.FindCell(r, c);
    error = FormulaError::None;
    if (!cell) {
      value = 0;
      return CellKind::Empty;
    }
    if (const Formula* f = cell->GetFormula()) {
      if (f->error != FormulaError::None) {
        value = 0;
        error = f->error;
        return CellKind::Error;
      }
      value = f->value;
      return CellKind::Number;
    }
    return ClassifyText(cell->Text(), value);
  }
  static void ForRange(const GridModel& g, const CellRange& range, void* user,
                       void (*fn)(void*, int, int)) {
    const CellRange b = range.Block(g.RowCount(), g.ColCount(), 0, 0);
    const int bottom = std::min(b.bottom, g.RowCount());
    for (int r = std::max(b.top, 0); r <= bottom; ++r) {
      const auto& cells = g.m_rows[static_cast<size_t>(r)].cells;
      const int right = std::min(b.right, static_cast<int>(cells.size()) - 1);
      for (int c = std::max(b.left, 0); c <= right; ++c) fn(user, r, c);
    }
  }
};

namespace {
CellKind ReadCellImpl(const GridModel& g, int r, int c, double& value, FormulaError& error) {
  return FormulaEngineAccess::Read(g, r, c, value, error);
}
void ForRangeImpl(const GridModel& g, const CellRange& range, void* user, void (*fn)(void*, int, int)) {
  FormulaEngineAccess::ForRange(g, range, user, fn);
}

// Sets a formula's result; true when what the cell shows changed.
bool SetResult(Formula& f, double v, FormulaError e) {
  std::string display;
  if (e != FormulaError::None) {
    v = 0;
    display = FormulaErrorText(e);
  } else {
    if (v == 0) v = 0;  // no "-0"
    display = Format("%.15g", v);
  }
  const bool changed = display != f.Display() || e != f.error;
  f.value = v;
  f.error = e;
  if (changed) f.SetDisplay(display);
  return changed;
}

}  // namespace

// ---- the engine -----------------------------------------------------------------------------

namespace {

// Engine states draw their generations from one counter, so that a formula text
// compiled for one engine's names is never taken for another's.
std::atomic<unsigned> g_nextGeneration{1};
constexpr unsigned kAnyGeneration = 0xFFFFFFFFu;  // a text that names no range

unsigned NextGeneration() {
  unsigned g = g_nextGeneration.fetch_add(1);
  if (g == kAnyGeneration || g == 0) g = g_nextGeneration.fetch_add(1);
  return g;
}

std::shared_ptr<SharedParser> SharedParserFor(const std::string& expr, std::size_t nrefs,
                                              std::size_t nranges) {
  std::string key = expr;
  key += '\0';
  key += std::to_string(nrefs);
  key += ',';
  key += std::to_string(nranges);
  detail::TextTable& table = detail::Table();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.parsers.find(key);
    if (it != table.parsers.end())
      if (auto shared = it->second.lock()) return shared;
  }
  auto owned = std::make_unique<SharedParser>();
  owned->key = key;
  owned->slots.assign(nrefs + nranges, 0.0);
  DefineFunctions(owned->parser);
  for (std::size_t i = 0; i < nrefs; ++i) owned->parser.DefineVar("_v" + std::to_string(i), &owned->slots[i]);
  for (std::size_t k = 0; k < nranges; ++k)
    owned->parser.DefineVar("_r" + std::to_string(k), &owned->slots[nrefs + k]);
  owned->parser.SetExpr(expr);  // throws for an expression muparser refuses
  std::shared_ptr<SharedParser> shared(owned.release(), [](SharedParser* p) {
    detail::TextTable& t = detail::Table();
    {
      std::lock_guard<std::mutex> guard(t.lock);
      auto it = t.parsers.find(p->key);
      if (it != t.parsers.end() && it->second.expired()) t.parsers.erase(it);
    }
    delete p;
  });
  std::lock_guard<std::mutex> guard(table.lock);
  table.parsers[key] = shared;
  return shared;
}

}  // namespace

FormulaEngine::FormulaEngine(GridModel& grid) : m_grid(grid), m_generation(NextGeneration()) {}
FormulaEngine::~FormulaEngine() = default;

std::vector<std::string> FormulaEngine::FunctionNames() {
  std::vector<std::string> v;
  for (const FunctionDef& f : kFunctions) v.emplace_back(f.name);
  return v;
}

FormulaText& FormulaEngine::Prepare(Formula& f) {
  FormulaText& t = *f.text;
  if (t.generation == m_generation || t.generation == kAnyGeneration) return t;
  const Rewrite rw = RewriteFormula(std::string_view(t.expr).substr(1), *this);
  t.refs = rw.refs;
  t.ranges = rw.ranges;
  t.error = rw.error;
  t.parser.reset();
  if (t.error == FormulaError::None) {
    try {
      t.parser = SharedParserFor(rw.out, t.refs.size(), t.ranges.size());
    } catch (const mu::Parser::exception_type&) {
      t.error = FormulaError::Syntax;
    }
  }
  t.generation = rw.usesNames ? m_generation : kAnyGeneration;
  return t;
}

bool FormulaEngine::Evaluate(int row, int col, bool checkSelf) {
  const detail::Cell* cell = m_grid.FindCell(row, col);
  Formula* f = cell ? cell->GetFormula() : nullptr;
  if (!f) return false;
  FormulaText& t = Prepare(*f);
  if (t.error != FormulaError::None) return SetResult(*f, 0, t.error);
  if (checkSelf) {
    const CellPos self{row, col};
    bool cyclic = std::find(t.refs.begin(), t.refs.end(), self) != t.refs.end();
    for (const CellRange& r : t.ranges) cyclic = cyclic || r.Contains(row, col);
    if (cyclic) return SetResult(*f, 0, FormulaError::Cycle);
  }
  const std::shared_ptr<SharedParser> parser = t.parser;
  std::lock_guard<std::mutex> guard(parser->lock);
  std::vector<double>& slots = parser->slots;
  FormulaError inputError = FormulaError::None;
  for (size_t i = 0; i < t.refs.size(); ++i) {
    double v = 0;
    FormulaError e = FormulaError::None;
    if (FormulaEngineAccess::Read(m_grid, t.refs[i].row, t.refs[i].col, v, e) == CellKind::Error) {
      v = NAN;
      if (inputError == FormulaError::None) inputError = e;
    }
    slots[i] = v;
  }
  for (size_t k = 0; k < t.ranges.size(); ++k) slots[t.refs.size() + k] = MakeTag(static_cast<std::uint32_t>(k));

  EvalContext ctx;
  ctx.grid = &m_grid;
  ctx.ranges = &t.ranges;
  ctx.read = &ReadCellImpl;
  ctx.forRange = &ForRangeImpl;
  EvalContext* saved = t_ctx;
  t_ctx = &ctx;
  double v = 0;
  FormulaError err = FormulaError::None;
  try {
    v = parser->parser.Eval();
  } catch (const EvalFailure& e) {
    err = e.error;
  } catch (const mu::Parser::exception_type& e) {
    const auto code = e.GetCode();
    err = (code == mu::ecTOO_MANY_PARAMS || code == mu::ecTOO_FEW_PARAMS) ? FormulaError::Value
                                                                          : FormulaError::Syntax;
    t.error = err;  // the text cannot be evaluated, whatever its cells hold
  }
  t_ctx = saved;
  if (err == FormulaError::None && !std::isfinite(v))
    err = inputError != FormulaError::None ? inputError : FormulaError::Num;
  return SetResult(*f, v, err);
}

void FormulaEngine::EvaluateCell(int row, int col) { Evaluate(row, col, true); }

// Recalculation order.
//
// Formula i needs formula j first when it refers to j's cell or to a range holding it.
// The ranges are not expanded into their cells (20,000 formulas over one large range
// would make 400 million edges): the formula cells are indexed by a two-level range
// tree (a tree over the cells in row order whose every node holds a tree over its
// cells in column order), and a range needs the O(log^2 n) tree nodes that cover its
// formula cells, each tree node needing its two children. The graph then has
// O(n log n) nodes and O(n log n + ranges log^2 n) edges. Its strongly connected
// components come out of Tarjan's algorithm with every component after the ones it
// needs: that is the evaluation order, and a component of more than one node (or a
// formula referring to itself), and whatever needs one, is a cycle.
void FormulaEngine::Recalculate(int lastRow) {
  struct Node {
    int row, col;
    Formula* f;
  };
  std::vector<Node> nodes;  // in row order (then column order)
  const size_t rows = std::min(m_grid.m_rows.size(), static_cast<size_t>(std::max(lastRow, -1) + 1));
  for (size_t r = 0; r < rows; ++r) {
    const auto& cells = m_grid.m_rows[r].cells;
    for (size_t c = 0; c < cells.size(); ++c)
      if (Formula* f = cells[c].GetFormula()) nodes.push_back({static_cast<int>(r), static_cast<int>(c), f});
  }
  if (nodes.empty()) return;
  const int n = static_cast<int>(nodes.size());

  // The outer tree over the cells in row order: node k in [1, 2n), leaf n + i is cell
  // i. Each node lists its cells by column, and its inner tree over that list has the
  // nodes [1, m) (m the list's length) with leaves m + t standing for the cells
  // themselves. Inner node j of outer node k is graph node base[k] + j. Without any
  // range no tree is built.
  bool anyRange = false;
  for (const Node& node : nodes) anyRange = anyRange || !Prepare(*node.f).ranges.empty();
  std::vector<int> cellIds(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) cellIds[static_cast<size_t>(i)] = i;
  std::vector<std::vector<int>> lists(anyRange ? static_cast<size_t>(n) : 0);  // inner nodes [1, n)
  auto listOf = [&](int k) -> std::span<const int> {
    if (k >= n) return std::span<const int>(&cellIds[static_cast<size_t>(k - n)], 1);
    return lists[static_cast<size_t>(k)];
  };
  auto byCol = [&](int a, int b) { return nodes[static_cast<size_t>(a)].col < nodes[static_cast<size_t>(b)].col; };
  for (int k = anyRange ? n - 1 : 0; k >= 1; --k) {
    const auto a = listOf(2 * k);
    const auto b = listOf(2 * k + 1);
    auto& out = lists[static_cast<size_t>(k)];
    out.resize(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), out.begin(), byCol);
  }
  std::vector<int> base(anyRange ? 2 * static_cast<size_t>(n) : 0, 0);
  int next = n;
  for (int k = anyRange ? 1 : 2 * n; k < 2 * n; ++k) {
    const int m = static_cast<int>(listOf(k).size());
    base[static_cast<size_t>(k)] = next - 1;  // inner node j -> next - 1 + j
    next += std::max(0, m - 1);
  }
  const int total = next;
  std::vector<int> children(2 * static_cast<size_t>(total - n));  // two per inner node
  for (int k = 1; anyRange && k < n; ++k) {
    const auto list = listOf(k);
    const int m = static_cast<int>(list.size());
    for (int j = 1; j < m; ++j) {
      const size_t slot = 2 * static_cast<size_t>(base[static_cast<size_t>(k)] + j - n);
      for (int h = 0; h < 2; ++h) {
        const int child = 2 * j + h;
        children[slot + static_cast<size_t>(h)] =
            child >= m ? list[static_cast<size_t>(child - m)] : base[static_cast<size_t>(k)] + child;
      }
    }
  }

  // The graph nodes a formula's range needs.
  auto rowLess = [&](const Node& a, int row) { return a.row < row; };
  auto coverRange = [&](const CellRange& range, std::vector<int>& out) {
    const CellRange b = range.Block(m_grid.RowCount(), m_grid.ColCount(), 0, 0);
    const int top = std::max(b.top, 0), bottom = std::min(b.bottom, m_grid.RowCount());
    const int left = std::max(b.left, 0), right = std::min(b.right, m_grid.ColCount());
    if (top > bottom || left > right) return;
    const int lo = static_cast<int>(std::lower_bound(nodes.begin(), nodes.end(), top, rowLess) - nodes.begin());
    const int hi = static_cast<int>(std::lower_bound(nodes.begin(), nodes.end(), bottom + 1, rowLess) - nodes.begin());
    auto inner = [&](int k) {
      const auto list = listOf(k);
      const int m = static_cast<int>(list.size());
      auto colLess = [&](int i, int col) { return nodes[static_cast<size_t>(i)].col < col; };
      int l = static_cast<int>(std::lower_bound(list.begin(), list.end(), left, colLess) - list.begin()) + m;
      int r = static_cast<int>(std::lower_bound(list.begin(), list.end(), right + 1, colLess) - list.begin()) + m;
      auto take = [&](int j) { out.push_back(j >= m ? list[static_cast<size_t>(j - m)] : base[static_cast<size_t>(k)] + j); };
      for (; l < r; l >>= 1, r >>= 1) {
        if (l & 1) take(l++);
        if (r & 1) take(--r);
      }
    };
    for (int l = lo + n, r = hi + n; l < r; l >>= 1, r >>= 1) {
      if (l & 1) inner(l++);
      if (r & 1) inner(--r);
    }
  };

  std::unordered_map<std::uint64_t, int> index;
  index.reserve(nodes.size() * 2);
  auto key = [](int r, int c) { return (static_cast<std::uint64_t>(r) << 32) | static_cast<std::uint32_t>(c); };
  for (int i = 0; i < n; ++i) index.emplace(key(nodes[static_cast<size_t>(i)].row, nodes[static_cast<size_t>(i)].col), i);
  std::vector<int> edgeStart(static_cast<size_t>(n) + 1, 0);
  std::vector<int> edges;
  for (int i = 0; i < n; ++i) {
    const FormulaText& t = Prepare(*nodes[static_cast<size_t>(i)].f);
    if (t.error == FormulaError::None) {
      for (const CellPos& p : t.refs) {
        auto it = index.find(key(p.row, p.col));
        if (it != index.end()) edges.push_back(it->second);
      }
      for (const CellRange& range : t.ranges) coverRange(range, edges);
    }
    edgeStart[static_cast<size_t>(i) + 1] = static_cast<int>(edges.size());
  }
  lists.clear();
  lists.shrink_to_fit();

  auto successor = [&](int v, int i) -> int {
    if (v < n) {
      const int e = edgeStart[static_cast<size_t>(v)] + i;
      return e < edgeStart[static_cast<size_t>(v) + 1] ? edges[static_cast<size_t>(e)] : -1;
    }
    return i < 2 ? children[2 * static_cast<size_t>(v - n) + static_cast<size_t>(i)] : -1;
  };

  // Tarjan's algorithm without recursion.
  std::vector<int> order(static_cast<size_t>(total), -1), low(static_cast<size_t>(total), 0);
  std::vector<int> comp(static_cast<size_t>(total), -1);
  std::vector<char> compBad;
  std::vector<int> stack;
  struct Frame {
    int v, next;
  };
  std::vector<Frame> calls;
  std::vector<int> evaluation;  // formulas in evaluation order
  int counter = 0;
  auto open = [&](int v) {
    order[static_cast<size_t>(v)] = low[static_cast<size_t>(v)] = counter++;
    stack.push_back(v);
    calls.push_back({v, 0});
  };
  for (int s = 0; s < n; ++s) {
    if (order[static_cast<size_t>(s)] != -1) continue;
    open(s);
    while (!calls.empty()) {
      const int v = calls.back().v;
      const int w = successor(v, calls.back().next++);
      if (w >= 0) {
        if (order[static_cast<size_t>(w)] == -1)
          open(w);
        else if (comp[static_cast<size_t>(w)] == -1)  // still on the stack
          low[static_cast<size_t>(v)] = std::min(low[static_cast<size_t>(v)], order[static_cast<size_t>(w)]);
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) {
        const int u = calls.back().v;
        low[static_cast<size_t>(u)] = std::min(low[static_cast<size_t>(u)], low[static_cast<size_t>(v)]);
      }
      if (low[static_cast<size_t>(v)] != order[static_cast<size_t>(v)]) continue;
      const int c = static_cast<int>(compBad.size());
      bool bad = false;
      for (;;) {
        const int x = stack.back();
        stack.pop_back();
        comp[static_cast<size_t>(x)] = c;
        if (x != v) bad = true;
        if (x == v) break;
      }
      for (int i = 0, w2; !bad && (w2 = successor(v, i)) >= 0; ++i)
        bad = w2 == v || compBad[static_cast<size_t>(comp[static_cast<size_t>(w2)])];
      compBad.push_back(bad ? 1 : 0);
      if (!bad && v < n) evaluation.push_back(v);
    }
  }

  GridBatch batch(m_grid);
  for (int i : evaluation) {
    const Node& node = nodes[static_cast<size_t>(i)];
    if (Evaluate(node.row, node.col, false)) m_grid.NotifyCells(CellRange::Cell(node.row, node.col));
  }
  // What is left lies on a cycle or depends on one.
  for (int i = 0; i < n; ++i) {
    if (!compBad[static_cast<size_t>(comp[static_cast<size_t>(i)])]) continue;
    const Node& node = nodes[static_cast<size_t>(i)];
    if (SetResult(*node.f, 0, FormulaError::Cycle)) m_grid.NotifyCells(CellRange::Cell(node.row, node.col));
  }
}

// ---- named ranges ----------------------------------------------------------------------------------

bool FormulaEngine::IsValidName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (!(IsAlpha(name[0]) || name[0] == '_')) return false;
  for (char c : name)
    if (!(IsAlpha(c) || IsDigit(c) || c == '_')) return false;
  const std::string up = Upper(name);
  if (up == "TRUE" || up == "FALSE") return false;
  if (ParseCellName(name)) return false;
  if (FindFunction(up)) return false;
  return true;
}

bool FormulaEngine::DefineName(std::string_view name, const CellRange& range) {
  if (!IsValidName(name) || !range.IsCells() || range.IsEmpty()) return false;
  if (range.top < 1 || range.left < 1 || range.bottom > kGridMaxRows || range.right > kGridMaxCols)
    return false;
  m_names[Upper(name)] = NamedRange{std::string(name), range};
  m_generation = NextGeneration();
  return true;
}

void FormulaEngine::TableChanged() { m_generation = NextGeneration(); }

bool FormulaEngine::RemoveName(std::string_view name) {
  if (m_names.erase(Upper(name)) == 0) return false;
  m_generation = NextGeneration();
  return true;
}

std::optional<CellRange> FormulaEngine::LookupName(std::string_view name) const {
  auto it = m_names.find(Upper(name));
  if (it == m_names.end()) return std::nullopt;
  return it->second.range;
}

std::vector<FormulaEngine::NamedRange> FormulaEngine::Names() const {
  std::vector<NamedRange> v;
  for (const auto& [key, nr] : m_names) v.push_back(nr);
  return v;
}

void FormulaEngine::ClearNames() {
  if (m_names.empty()) return;
  m_names.clear();
  m_generation = NextGeneration();
}

std::vector<std::string> FormulaEngine::NamedRangeList() const {
  std::vector<std::string> v;
  for (const auto& [key, nr] : m_names) {
    std::string s = nr.name + "=" + RangeText(nr.range);
    if (s.size() > 255) s.resize(255);
    v.push_back(std::move(s));
  }
  return v;
}

bool FormulaEngine::ApplyNamedRangeChoice(const std::string& selection, bool remove) {
  const size_t p = selection.find('=');
  bool changed = false;
  if (p == std::string::npos || p == 0) {
    if (remove) changed = RemoveName(Trim(selection));
  } else {
    const std::string name = Trim(selection.substr(0, p));
    const auto range = ParseRangeText(selection.substr(p + 1));
    if (!range || !range->IsCells()) return false;
    changed = remove ? RemoveName(name) : DefineName(name, *range);
  }
  if (changed && m_grid.AutoRecalc()) Recalculate();
  return changed;
}

}  // namespace kit
