// The settings screen's texts.
export const settingsTexts = {
  settings: {
    crashReports: "Send anonymous crash reports",
    crashReportsHelp:
      "Off unless you turn it on. Only the error message, app version and system (Windows/Linux) are sent: never your files, their names or folders, or your name.",
    title: "Settings",
    intro: "Settings for the whole app. Options for a single conversion are on each tool's page.",
    general: "General",
    theme: "Theme",
    themes: {
      system: "Same as Windows",
      light: "Light",
      dark: "Dark",
    },
    performance: "Speed",
    parallel: "Files converted at the same time",
    parallelAuto: "Automatic ({n})",
    hardware: "Use the graphics card for H.264 video (faster)",
    hardwareHelp: "Turn this off if exported videos look wrong or a conversion fails on your graphics card.",
    documents: "Documents",
    libreofficeHelp: "Word, Excel and PowerPoint files are converted with LibreOffice (free).",
    about: "About",
    version: "version {v}",
  },
} as const;

// Their Linux forms, where a text names the system.
export const settingsLinuxTexts = {
  settings: {
    themes: {
      system: "Same as system",
    },
  },
} as const;
