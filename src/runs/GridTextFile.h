// The grid text files of the grid tabs and the Results tab: "Save Grid" writes rows
// 0..R, columns 1..C of a grid (the row-header column is not written), "Load Grid"
// pastes a file at row 0, column 1. Dialogs and messages go through kit::Services.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kit {
class GridModel;
}

// The file dialogs' filter and default extension.
inline constexpr const char* kGridTextFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
inline constexpr const char* kGridTextExt = ".txt";
// The largest file "Load Grid" reads (a 100,000 x 50 results grid is about 60 MB).
inline constexpr std::size_t kMaxGridTextFile = std::size_t(256) << 20;

// "Save Grid": asks for a file (overwrite prompt) and writes the grid. False on
// Cancel or when the file could not be written (the message has been shown).
bool SaveGridAsText(const kit::GridModel& grid);
// Writes the grid to path: "File %s could not be opened!" when it cannot be created,
// "File %s could not be written!" when writing fails.
bool WriteGridTextFile(const kit::GridModel& grid, const std::string& path);

// The open dialog of "Load Grid"; nothing on Cancel.
std::optional<std::string> AskGridTextFileToLoad();
// The bytes of a grid text file as UTF-8 text: UTF-8 as it stands, anything else
// read as Latin-1. Nothing when the bytes are no text: a NUL byte anywhere, or, in
// bytes that are not UTF-8, a control character other than tab, line feed, form
// feed and carriage return (C0 and C1 controls, DEL: what a binary file is made of).
std::optional<std::string> GridTextFromBytes(std::string bytes);
// The whole file as UTF-8 text; nothing, with the message shown, when it cannot be
// opened or read ("File %s could not be opened!"), is larger than maxBytes
// ("File %s is too large to load.") or is no text ("File %s is not a text file!").
std::optional<std::string> ReadGridTextFile(const std::string& path, std::size_t maxBytes = kMaxGridTextFile);
// "Load Grid" of the Results tab: asks for a file and pastes it at row 0, column 1
// (one undo step; the grid grows and never shrinks). False on Cancel or failure.
bool LoadGridFromText(kit::GridModel& grid);
