// The material property that every shape of the 2-D drawing carries, and that the
// document keeps for the superstrate and the substrate: one model entry (see
// Materials.h) and whether a run re-evaluates the material at every swept wavelength.
//
// This is the plain value; the canvas layer wraps it as a typed shape property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CRefractiveIndexProp {
 public:
  // Property id of every instance; its sub-properties are addressed by sub-id 1..3,
  // and the property owns the ids kPropertyId .. kPropertyId + 3.
  static constexpr int kPropertyId = 65546;

  // Sub-ids.
  static constexpr int kSubModelType = 1;    // m_nModelType
  static constexpr int kSubModelEntry = 2;   // m_nModelEntry
  static constexpr int kSubUpdate = 3;       // m_bUpdateRefractiveIndex

  // Bits of the AssignValues mask.
  static constexpr int kMaskModelType = 1;
  static constexpr int kMaskModelEntry = 2;
  static constexpr int kMaskUpdate = 4;

  // Size of the stored record: four 32-bit little-endian integers, the schema 1
  // followed by model type, entry index and update flag.
  static constexpr std::size_t kRecordSize = 16;

  // Description of a sub-property for the canvas layer's property sheets.
  struct SubProperty {
    int nSubId;
    const char* pszName;
    const char* pszDescription;
    bool bBoolean;  // false: a plain number; true: a True / False choice
  };
  static const SubProperty* GetSubProperties();  // three entries, sub-ids 1, 2, 3
  static constexpr int kSubPropertyCount = 3;

  CRefractiveIndexProp() = default;  // (MODEL_CONSTANT, entry 1, update on)
  CRefractiveIndexProp(int nModelType, int nModelEntry, int bUpdate)
      : m_nModelType(nModelType), m_nModelEntry(nModelEntry), m_bUpdateRefractiveIndex(bUpdate) {}

  int GetPropertyId() const { return m_nPropertyId; }

  // True for the property's own id and its three sub-property ids.
  bool OwnsPropertyId(int nId) const;

  // A new copy; the caller owns it.
  std::unique_ptr<CRefractiveIndexProp> Clone() const;

  // Copies from pSource the fields selected by nMask (kMask*); nothing when null.
  void AssignValues(const CRefractiveIndexProp* pSource, int nMask);

  // Equal property ids and all three fields equal.
  bool IsEqual(const CRefractiveIndexProp& other) const;
  bool operator==(const CRefractiveIndexProp& other) const { return IsEqual(other); }

  // Integer access by sub-id; false (and nothing changed) for another sub-id.
  bool GetValue(int nSubId, int& nValue) const;
  bool SetValue(int nSubId, int nValue);

  // Appends the 16-byte record to out.
  void AppendRecord(std::string& out) const;
  std::string GetRecord() const;
  // Reads a record from data at pos, advancing pos; the leading schema integer is read
  // and ignored. False (nothing changed) when fewer than 16 bytes remain.
  bool ReadRecord(std::string_view data, std::size_t& pos);

  int m_nModelType = 1;              // IndexModel code
  int m_nModelEntry = 1;             // entry index in that model's list
  int m_bUpdateRefractiveIndex = 1;  // non-zero: evaluate at each swept wavelength

 private:
  int m_nPropertyId = kPropertyId;
};
