// Names under which the shell's own facilities are called. They go through the
// same channel as the program's commands; the shell checks them against its
// grant table by these full names.
export const SHELL = {
  dialogOpen: "plugin:dialog|open",
  openUrl: "plugin:opener|open_url",
  revealItem: "plugin:opener|reveal_item_in_dir",
  appVersion: "plugin:app|version",
  windowShow: "plugin:window|show",
  windowHide: "plugin:window|hide",
  windowSetFocus: "plugin:window|set_focus",
  windowMinimize: "plugin:window|minimize",
  windowUnminimize: "plugin:window|unminimize",
  windowClose: "plugin:window|close",
  windowStartDragging: "plugin:window|start_dragging",
} as const;

// Events the shell sends for files dragged onto the current window.
export const DRAG_EVENTS = {
  enter: "drag://enter",
  over: "drag://over",
  drop: "drag://drop",
  leave: "drag://leave",
} as const;
