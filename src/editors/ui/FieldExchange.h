// The exchange of the editor tabs' number fields with their members.
//
// A field shows a double with 15 digits (nm4::FieldText), and reading that text back
// would round a value the document gave the field, which nobody typed: a field that
// still shows the member's own text leaves the member as it is.
#pragma once

#include <string>
#include <type_traits>

#include "editors/nm4/DataExchange.h"
#include "kit/ui/EditR.h"

// Whether a field still shows the member's own text.
template <class T>
bool FieldShowsMember(const CEditR* edit, T value) {
  return edit->text().toStdString() == nm4::FieldText(value);
}

// A field's text into an int or double member within a range; false when refused (the
// prompt has been shown; the field shows the member again). A field that still shows
// the member's text keeps the member's exact value.
template <class T>
bool TakeField(CEditR* edit, T min, T max, T& value) {
  static_assert(std::is_same_v<T, int> || std::is_same_v<T, double>);
  if (FieldShowsMember(edit, value)) return true;
  bool taken = false;
  if constexpr (std::is_same_v<T, int>)
    taken = nm4::ExchangeInt(edit->text().toStdString(), min, max, value);
  else
    taken = nm4::ExchangeDouble(edit->text().toStdString(), min, max, value);
  if (!taken) edit->setText(QString::fromStdString(nm4::FieldText(value)));
  return taken;
}
