// The results grid that lives as long as its document.
//
// The run drivers write their rows into it, the Results tab shows it, and charts and
// the TracePro export read it. The document only holds and destroys it; the runs layer
// defines what it is by deriving from this class.
#pragma once

class IResultsGrid {
 public:
  virtual ~IResultsGrid() = default;
};
