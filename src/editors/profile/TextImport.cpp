#include "editors/profile/TextImport.h"

#include <cctype>
#include <cmath>

#include "kit/text/CText.h"
#include "shell/params/ParameterFields.h"

namespace {

constexpr double kImportCanvasSize = 1000.0;
static_assert(kTextImportMaxBlocks == 100000, "kTextImportTooManyBlocks names the limit");

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The number a word is: all of it, decimal ("1,5", "0x10" and "0.8um" are none).
bool NumberWord(const std::string& word, double& v) { return kit::ParseDecimalWord(word, v); }

// The text as a stream of lines and of whitespace-separated words over one position.
class TextStream {
 public:
  explicit TextStream(const std::string& text) : m_text(text) {}

  bool AtEnd() const { return m_pos >= m_text.size(); }
  // The number of the line (1 for the first) of the last line or word read.
  int Line() const { return m_nLastLine; }
  // Set when a word longer than kTextImportMaxLine was met.
  bool WordTooLong() const { return m_bWordTooLong; }

  enum class LineResult { Ok, End, TooLong };
  // The rest of the current line (terminator LF, CR LF or CR, not stored).
  LineResult ReadLine(std::string& line) {
    if (AtEnd()) return LineResult::End;
    m_nLastLine = m_nEnds + 1;
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '\n' && m_text[m_pos] != '\r') ++m_pos;
    line.assign(m_text, start, m_pos - start);
    SkipTerminator();
    return line.size() > kTextImportMaxLine ? LineResult::TooLong : LineResult::Ok;
  }

  // The next word, line ends counting as white space; false at the end of the text or for
  // a word longer than kTextImportMaxLine.
  bool ReadWord(std::string& word) {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) {
      if (m_text[m_pos] == '\n' || m_text[m_pos] == '\r')
        SkipTerminator();
      else
        ++m_pos;
    }
    if (AtEnd()) return false;
    m_nLastLine = m_nEnds + 1;
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && !IsSpace(m_text[m_pos])) ++m_pos;
    if (m_pos - start > kTextImportMaxLine) {
      m_bWordTooLong = true;
      return false;
    }
    word.assign(m_text, start, m_pos - start);
    return true;
  }

 private:
  void SkipTerminator() {
    if (m_pos < m_text.size() && m_text[m_pos] == '\r') {
      ++m_pos;
      if (m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
      ++m_nEnds;
    } else if (m_pos < m_text.size() && m_text[m_pos] == '\n') {
      ++m_pos;
      ++m_nEnds;
    }
  }

  const std::string& m_text;
  std::size_t m_pos = 0;
  int m_nEnds = 0;  // line terminators passed
  int m_nLastLine = 1;
  bool m_bWordTooLong = false;
};

}  // namespace

int TextModelType(const std::string& word) {
  const std::string w = Upper(word);
  if (Contains(w, "TABL")) return MODEL_TABLE;
  if (Contains(w, "DRUD")) return MODEL_DRUDE;
  if (Contains(w, "SELL")) return MODEL_SELLMEIER;
  if (Contains(w, "SCHO")) return MODEL_SCHOTT;
  if (Contains(w, "HERZ")) return MODEL_HERZBERGER;
  if (Contains(w, "POLY")) return MODEL_POLYNOMIAL;
  return MODEL_CONSTANT;
}

int TextUpdateFlag(const std::string& word) {
  const std::string w = Upper(word);
  return Contains(w, "T") || Contains(w, "1") ? 1 : 0;
}

bool ReadGratingText(const std::string& text, const CMaterials& mats, GratingText* pOut,
                     std::string* pWhy) {
  GratingText g;
  TextStream in(text);
  int h = 0;  // layers begun
  std::size_t blocks = 0;  // blocks read
  auto fail = [&](const std::string& why) {
    if (pWhy) *pWhy = why;
    return false;
  };
  auto lineError = [&](const char* what, int nLine) {
    if (in.WordTooLong()) what = "a word is longer than 249 characters.";
    return fail(kit::Format("Error reading text file at line %i: %s", nLine, what));
  };
  if (text.size() > kTextImportMaxBytes) return fail("The text file is too large to import.");
  // A number from the next word.
  auto readNumber = [&](double& v) {
    std::string w;
    return in.ReadWord(w) && NumberWord(w, v);
  };
  // A length (the period or the wavelength) from the next word: a number > 0 that the
  // Parameters tab takes (a length it would refuse is refused here with its message).
  // False with the line's error otherwise.
  auto readLength = [&](params::Field field, const char* name, double& v) {
    const std::string the = std::string("the ") + name;
    if (!readNumber(v)) return lineError((the + " cannot be read.").c_str(), in.Line());
    if (!(v > 0.0)) return lineError((the + " must be > 0.").c_str(), in.Line());
    const params::ValueRefusal refusal = params::RefusalOf(field, v);
    if (refusal.bRefused)
      return lineError((the + " " + kit::FormatShortest(v) + " is out of range. " + refusal.strMessage)
                           .c_str(),
                       in.Line());
    return true;
  };
  // Model word, name and update word. False when the text ends (or a word is too long)
  // before all three are read.
  std::string model, name, update;
  auto readMaterialWords = [&] {
    return in.ReadWord(model) && in.ReadWord(name) && in.ReadWord(update);
  };
  // The material the three words name; false with the "not found" message.
  auto lookUp = [&](CRefractiveIndexProp& prop) {
    const int type = TextModelType(model);
    const int entry = mats.FindName(type, name);
    if (entry < 0)
      return fail(kit::Format("Error in material entry in layer %i ", h) + model + " " + name +
                  " not found");
    prop = CRefractiveIndexProp(type, entry, TextUpdateFlag(update));
    return true;
  };
  
  std::string line;
  for (;;) {
    const TextStream::LineResult lr = in.ReadLine(line);
    if (lr == TextStream::LineResult::End) break;
    if (lr == TextStream::LineResult::TooLong)
      return lineError("the line is longer than 249 characters.", in.Line());
    std::string test = Upper(line);
    if (Contains(test, "PERIOD")) {
      double v = 0;
      if (!readLength(params::Field::Period, "period", v)) return false;
      g.dPeriod = v;
    }
    for (int m = 0; m < 2; ++m) {
      if (!Contains(test, m == 0 ? "SUPER" : "SUBST")) continue;
      CRefractiveIndexProp prop;
      if (!readMaterialWords())
        return lineError("the material is cut off by the end of the file.", in.Line());
      if (!lookUp(prop)) return false;
      (m == 0 ? g.superstrate : g.substrate) = prop;
      test = Upper(model);
    }
    if (Contains(test, "WAVEL")) {
      double v = 0;
      if (!readLength(params::Field::Wavelength, "wavelength", v)) return false;
      g.dWavelength = v;
    }
    if (Contains(test, "END")) break;
    if (Contains(test, "LAYER")) {
      ++h;
      std::string word;
      // LAYER at the end of the file: the layers read so far are used.
      if (!in.ReadWord(word) && !in.WordTooLong()) break;
      double t = 0;
      if (in.WordTooLong() || !NumberWord(word, t))
        return lineError("the thickness cannot be read.", in.Line());
      if (t < 0.0) return lineError("the thickness must not be negative.", in.Line());
      CGratingLayerStructure layer;
      layer.m_dThickness = t;
      double s = 0.0;
      bool bEnded = false;  // the file ended between two blocks
      while (s < 1.0) {
        double w = 0;
        if (!in.ReadWord(word)) {
          if (in.WordTooLong()) return lineError("a width cannot be read.", in.Line());
          bEnded = true;
          break;
        }
        if (!NumberWord(word, w)) {
          // The next layer begun where a block belongs: the widths stay below 1.
          if (Contains(Upper(word), "LAYE"))
            return fail(kit::Format("Error reading text file after layer %i", h - 1));
          return lineError("a width cannot be read.", in.Line());
        }
        if (w < 0.0) return lineError("a width must not be negative.", in.Line());
        s = s + w + std::ldexp(1.0, -51);
        if (s > 1.0) {
          w = 1.0 - (s - (w + std::ldexp(1.0, -52)));
          s = 1.0;
        }
        if (!readMaterialWords())
          return lineError("a block is cut off by the end of the file.", in.Line());
        if (Contains(Upper(model), "LAYE") && s < 1.0)
          return fail(kit::Format("Error reading text file after layer %i", h - 1));
        CRefractiveIndexProp prop;
        if (!lookUp(prop)) return false;
        if (++blocks > kTextImportMaxBlocks) return fail(kTextImportTooManyBlocks);
        layer.m_arWidth.push_back(w);
        layer.m_arModelType.push_back(prop.m_nModelType);
        layer.m_arModelEntry.push_back(prop.m_nModelEntry);
        layer.m_arUpdateIndex.push_back(prop.m_bUpdateRefractiveIndex);
      }
      // A last layer cut off by the end of the file keeps the blocks read; one that
      // ends before its first block is left out, and its thickness with it (the canvas
      // is made for the layers drawn).
      if (layer.GetBlockCount() > 0) {
        g.dTotalThickness += t;
        g.layers.push_back(std::move(layer));
      }
      if (bEnded) break;
    }
  }
  if (pOut) *pOut = std::move(g);
  return true;
}

bool ApplyGratingText(const GratingText& g, double dOriginY, CNimbrelV50Doc& doc,
                      CanvasDrawing* pOut, std::string* pWhy) {
  const double W = kImportCanvasSize;
  const CanvasExtent canvas{W, kImportCanvasSize, dOriginY};
  CanvasDrawing drawing;
  drawing.nNewWidth = static_cast<int>(W);
  drawing.nNewHeight = static_cast<int>(kImportCanvasSize);
  drawing.bClearSelection = true;
  if (!GrowCanvasFor(g.dTotalThickness * W, 1.15, canvas, drawing, pWhy)) return false;
  double y = 0.0;
  for (const CGratingLayerStructure& l : g.layers) {
    double x0 = 0.0;
    for (std::size_t b = 0; b < l.m_arWidth.size(); ++b) {
      const double x1 = x0 + l.m_arWidth[b];
      drawing.shapes.push_back(MaterialRectangle(
          x0, y, x1, y + l.m_dThickness, W,
          CRefractiveIndexProp(l.m_arModelType[b], l.m_arModelEntry[b], l.m_arUpdateIndex[b])));
      x0 = x1;
    }
    y += l.m_dThickness;
  }
  if (g.dPeriod) doc.m_dPeriod = *g.dPeriod;
  if (g.dWavelength) doc.m_dWavelength = *g.dWavelength;
  if (g.superstrate) doc.m_propSuperstrate = *g.superstrate;
  if (g.substrate) doc.m_propSubstrate = *g.substrate;
  doc.m_arLayers = g.layers;
  if (pOut) *pOut = std::move(drawing);
  return true;
}
