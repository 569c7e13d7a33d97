// The capture tools' texts: the overlay's hints, the result card and the
// screenshot screen with its settings.
export const captureTexts = {
  capture: {
    hints: {
      image: "Drag to select · click a window · Enter for the whole screen · Esc to cancel",
      text: "Drag over the text to read · Esc to cancel",
      color: "Click to copy a colour · Esc to cancel",
      record: "Drag the area to record · click a window · Enter for the whole screen · Esc to cancel",
      gif: "Drag the area for the GIF · click a window · Enter for the whole screen · Esc to cancel",
      pick: "Drag the area to record · click a window · Enter for the whole screen · Esc to cancel",
      scroll: "Drag over the part of the page to scroll · click a window · Esc to cancel",
    },
    reading: "Reading the text…",
    savedCopied: "Saved and copied",
    textCopied: "Text copied",
    colorCopied: "Colour copied",
    recordingSaved: "Recording saved",
    failed: "Capture failed",
    notice: "Ruvo All-in-One Tools",
    changeShortcut: "Change shortcut",
    copy: "Copy",
    copied: "Copied",
    edit: "Edit",
    openEditor: "Open in editor",
    delete: "Delete",
    close: "Close",
    shortcuts: "Shortcuts that work everywhere",
    shortcutsIntro: "These work in any app, even when this window is closed.",
    shortcutTaken: "Another app is using this shortcut.",
    overlayHelp:
      "After pressing a shortcut: drag to select an area, click a window, press Enter for the whole screen, or Esc to cancel. The record shortcut also stops a recording.",
    options: "Options",
    saveTo: "Save screenshots to:",
    openFolder: "Open folder",
    delay: "Wait before capturing",
    noDelay: "No delay",
    seconds: { one: "{n} second", other: "{n} seconds" },
    ocrLanguages: "Text languages:",
    autostart: "Start with Windows (stays in the tray, ready for shortcuts)",
    backgroundNote:
      "Closing the window keeps Ruvo All-in-One Tools in the tray near the clock. Right-click the tray icon to quit.",
    privacy: "Screenshots and text never leave your computer.",
    snippingGuide:
      'Windows is using the Print Screen key for its own Snipping Tool, so Ruvo cannot receive it. Turn off "Use the Print screen key to open screen capture" in Windows keyboard settings.',
    openKeyboardSettings: "Open keyboard settings",
    pressKeys: "Press the keys…",
    annotateOpen: "Annotate a picture…",
    annotateOpenDesc: "Add arrows, text, steps, blur; crop.",
    actions: {
      image: { name: "Take a screenshot", desc: "Region, window or whole screen. Saved and copied." },
      text: { name: "Screenshot → text", desc: "Drag over any text (English, Amharic): copied as text." },
      color: { name: "Pick a colour", desc: "Click anywhere on screen: the colour code is copied." },
      record: { name: "Record an area", desc: "Record a region, window or screen with sound." },
      gif: { name: "Record a GIF", desc: "Record an area and save it as an animated GIF." },
      scroll: {
        name: "Scrolling capture",
        desc: "A whole long page in one picture: select the area, the app scrolls and stitches.",
      },
    },
  },
} as const;

// Their Linux forms: there is no tray here, the program ends with its last
// window, and it starts with the desktop session rather than with Windows.
export const captureLinuxTexts = {
  capture: {
    shortcutsIntro: "These work in any app while Ruvo All-in-One Tools is open, even when this window is minimised.",
    autostart: "Start when I log in (ready for shortcuts)",
    backgroundNote: "Shortcuts work while a Ruvo All-in-One Tools window is open; closing its last window quits it.",
    snippingGuide:
      "Another program is using the Print Screen key, so Ruvo cannot receive it. Turn off its Print Screen shortcut in your desktop's keyboard settings.",
  },
} as const;
