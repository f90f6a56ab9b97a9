/*
 * Holds the process-wide tables behind the tab registry: registrations keyed by tab index, and
 * frame extensions in the order they were added. Both are built on first use, so registering works
 * however early it happens.
 */
#include "shell/ui/TabRegistry.h"

#include <map>

namespace {

std::map<int, TabRegistration>& Registrations() {
  static std::map<int, TabRegistration> registrations;
  return registrations;
}

std::vector<FrameExtension>& Extensions() {
  static std::vector<FrameExtension> extensions;
  return extensions;
}

}  // namespace

void CTabRegistry::Register(TabRegistration registration) {
  const int nIndex = registration.nIndex;
  if (registration.factory)
    Registrations()[nIndex] = std::move(registration);
  else
    Registrations().erase(nIndex);
}

// The pointer stays valid until this tab's registration is removed; registering again overwrites
// the entry in place.
const TabRegistration* CTabRegistry::Find(int nIndex) {
  auto it = Registrations().find(nIndex);
  return it == Registrations().end() ? nullptr : &it->second;
}

void CTabRegistry::AddFrameExtension(FrameExtension extension) {
  if (extension) Extensions().push_back(std::move(extension));
}

const std::vector<FrameExtension>& CTabRegistry::FrameExtensions() { return Extensions(); }
