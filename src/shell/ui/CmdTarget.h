// Command routing of the user interface.
//
// Every menu item and toolbar button carries a command id (CommandIds.h). A command is
// offered to the targets of the frame in turn: the active tab's view, the document's
// commands, the frame and the application; the first target that maps the id runs it.
// Before a menu is shown (and regularly for the toolbars) every item asks the same
// route for its state: the first target that maps the id sets it through a CCmdUI (a
// target with a command handler but no update handler leaves the item enabled), and an
// item that nobody maps is greyed.
//
// A target maps its commands in its constructor:
//
//   MapCommand(cmd::ID_METHOD_RK, [this] { OnMethodRK(); });
//   MapUpdate(cmd::ID_METHOD_RK, [this](CCmdUI& ui) { ui.SetCheck(m_pDoc->m_nMethod == 1); });
#pragma once

#include <functional>
#include <map>
#include <string>

// The state of one menu item or button, as the update handlers set it.
class CCmdUI {
 public:
  explicit CCmdUI(int nID) : m_nID(nID) {}

  void Enable(bool bOn = true) { m_bEnabled = bOn; }
  // 0 unchecked, 1 checked.
  void SetCheck(int nCheck = 1) {
    m_nCheck = nCheck;
    m_bCheckable = true;
  }
  void SetRadio(bool bOn = true) {
    SetCheck(bOn ? 1 : 0);
    m_bRadio = true;
  }
  void SetText(const std::string& strText) {
    m_strText = strText;
    m_bTextSet = true;
  }

  int m_nID;
  bool m_bEnabled = true;
  int m_nCheck = 0;
  bool m_bCheckable = false;
  bool m_bRadio = false;
  std::string m_strText;
  bool m_bTextSet = false;
};

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;

  // pCmdUI null: runs command nID and returns true when this target maps it.
  // Otherwise asks for its state: true when this target maps nID (the update handler,
  // if any, has then set *pCmdUI).
  virtual bool OnCmdMsg(int nID, CCmdUI* pCmdUI);

  // Whether this target maps nID.
  bool HandlesCommand(int nID) const;

 protected:
  void MapCommand(int nID, std::function<void()> handler);
  void MapCommandRange(int nFirst, int nLast, std::function<void(int)> handler);
  void MapUpdate(int nID, std::function<void(CCmdUI&)> handler);
  void MapUpdateRange(int nFirst, int nLast, std::function<void(CCmdUI&)> handler);
  // Forgets a command (both handlers).
  void UnmapCommand(int nID);

 private:
  struct Entry {
    std::function<void(int)> command;
    std::function<void(CCmdUI&)> update;
  };
  std::map<int, Entry> m_commandMap;
};
