/*
 * Keeps one material's model choice and moves it between three forms: plain fields, integers
 * addressed by sub-id, and a 16-byte record. AppendRecord and ReadRecord are a pair built on the
 * two byte helpers, so field order and offsets must change in both together. The property id takes
 * part in cloning and comparison, but it is neither copied by AssignValues nor stored in the
 * record.
 */
#include "materials/RefractiveIndexProp.h"

namespace {

void AppendInt32(std::string& out, int value) {
  // Shifting the unsigned form writes the lowest byte first whatever the host's byte order: 258
  // becomes 02 01 00 00.
  const uint32_t u = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((u >> shift) & 0xFFu));
}

// Does no bounds check; the caller must make sure that four bytes exist at pos, as ReadRecord does
// for the whole record.
int ReadInt32(std::string_view data, std::size_t pos) {
  uint32_t u = 0;
  // The step through unsigned char keeps a byte such as 0xFF from being sign-extended where char
  // is signed, which would set all higher bits of u.
  for (int i = 0; i < 4; ++i)
    u |= static_cast<uint32_t>(static_cast<unsigned char>(data[pos + static_cast<std::size_t>(i)]))
         << (8 * i);
  return static_cast<int>(u);
}

const CRefractiveIndexProp::SubProperty kSubProperties[CRefractiveIndexProp::kSubPropertyCount] = {
    {CRefractiveIndexProp::kSubModelType, "RefractiveIndexModelType", "Refractive index model type",
     false},
    {CRefractiveIndexProp::kSubModelEntry, "RefractiveIndexModelEntry",
     "Refractive index model entry", false},
    {CRefractiveIndexProp::kSubUpdate, "updateRefractiveIndex", "Lambda change update", true},
};

}  // namespace

const CRefractiveIndexProp::SubProperty* CRefractiveIndexProp::GetSubProperties() {
  return kSubProperties;
}

bool CRefractiveIndexProp::OwnsPropertyId(int nId) const {
  return nId >= m_nPropertyId && nId <= m_nPropertyId + 3;
}

std::unique_ptr<CRefractiveIndexProp> CRefractiveIndexProp::Clone() const {
  return std::make_unique<CRefractiveIndexProp>(*this);
}

// Mask bits combine: 5 copies the model type and the update flag and leaves the entry alone.
void CRefractiveIndexProp::AssignValues(const CRefractiveIndexProp* pSource, int nMask) {
  if (!pSource) return;
  if (nMask & kMaskModelType) m_nModelType = pSource->m_nModelType;
  if (nMask & kMaskModelEntry) m_nModelEntry = pSource->m_nModelEntry;
  if (nMask & kMaskUpdate) m_bUpdateRefractiveIndex = pSource->m_bUpdateRefractiveIndex;
}

// The update flag is compared as a raw integer, so 1 and 2 are unequal although both mean on.
bool CRefractiveIndexProp::IsEqual(const CRefractiveIndexProp& other) const {
  return m_nPropertyId == other.m_nPropertyId && m_nModelType == other.m_nModelType &&
         m_nModelEntry == other.m_nModelEntry &&
         m_bUpdateRefractiveIndex == other.m_bUpdateRefractiveIndex;
}

bool CRefractiveIndexProp::GetValue(int nSubId, int& nValue) const {
  switch (nSubId) {
    case kSubModelType: nValue = m_nModelType; return true;
    case kSubModelEntry: nValue = m_nModelEntry; return true;
    case kSubUpdate: nValue = m_bUpdateRefractiveIndex; return true;
    default: return false;
  }
}

bool CRefractiveIndexProp::SetValue(int nSubId, int nValue) {
  switch (nSubId) {
    case kSubModelType: m_nModelType = nValue; return true;
    case kSubModelEntry: m_nModelEntry = nValue; return true;
    case kSubUpdate: m_bUpdateRefractiveIndex = nValue; return true;
    default: return false;
  }
}

void CRefractiveIndexProp::AppendRecord(std::string& out) const {
  AppendInt32(out, 1);  // schema
  AppendInt32(out, m_nModelType);
  AppendInt32(out, m_nModelEntry);
  AppendInt32(out, m_bUpdateRefractiveIndex);
}

std::string CRefractiveIndexProp::GetRecord() const {
  std::string s;
  AppendRecord(s);
  return s;
}

bool CRefractiveIndexProp::ReadRecord(std::string_view data, std::size_t& pos) {
  // The first test must come before the subtraction: with 16 bytes and pos 20, the unsigned
  // difference would wrap to a huge number and pass the size test.
  if (pos > data.size() || data.size() - pos < kRecordSize) return false;
  // The schema integer is read and ignored: every stored version has the same layout.
  m_nModelType = ReadInt32(data, pos + 4);
  m_nModelEntry = ReadInt32(data, pos + 8);
  m_bUpdateRefractiveIndex = ReadInt32(data, pos + 12);
  pos += kRecordSize;
  return true;
}
