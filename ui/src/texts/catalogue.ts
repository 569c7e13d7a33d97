// Every text the interface shows, in English. Screens look texts up with
// `textFor`; `{name}` marks a placeholder the caller fills.

export type TextTree = { readonly [member: string]: string | TextTree };

export const texts = {
  app: {
    settings: "Settings",
    toolsNav: "Tools",
  },
  tools: {
    video: {
      name: "Video Converter",
      summary: "Convert video and audio between formats, extract audio",
    },
    image: {
      name: "Image Converter",
      summary: "Convert, resize and compress images in batch",
    },
    docs: {
      name: "Document Converter",
      summary: "DOCX, ODT, MD, HTML, EPUB, TXT and PDF",
    },
    pdf: {
      name: "PDF Tools",
      summary: "Merge, split, compress, rotate, OCR, protect",
    },
    compress: {
      name: "Video Compressor",
      summary: "Shrink videos to a target size or quality",
    },
    recorder: {
      name: "Screen Recorder",
      summary: "Record your screen, then trim and export",
    },
    screenshot: {
      name: "Screenshot",
      summary: "Capture the screen or read text from it, from anywhere with a shortcut",
    },
  },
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
  updates: {
    available: "Version {v} is ready.",
    install: "Install and restart",
    later: "Later",
    downloading: "Downloading the update… {p}",
    check: "Check for updates",
    checking: "Checking…",
    none: "You have the latest version.",
    failed: "Could not check for updates: {e}",
  },
  errors: {
    cancelled: "Cancelled.",
    notFound: "The file was moved or deleted. Add it again.",
    diskFull: "The disk is full. Free some space or choose another output folder.",
    access:
      "Windows didn't allow access to this file. Close any app that has it open, or choose another output folder.",
    password: "This file is protected with a password. Remove the password first, then try again.",
    timeout: "This took too long and was stopped. Try a smaller file.",
    damaged: "This file looks damaged, or it's in a format we can't read.",
    engineMissing: "A part of the app is missing. Reinstall Ruvo All-in-One Tools.",
    generic: 'Something went wrong. Open "Details" to see what happened.',
  },
  notices: {
    whatsNew: "What's new in version {v}",
    gotIt: "Got it",
    review: "Enjoying Ruvo Tools? A short review helps other people find it.",
    leaveReview: "Leave a review",
    notNow: "Not now",
  },
  // Read as a group by the what's-new banner: version keys hold dots, so
  // `textFor` cannot reach these on purpose.
  changelog: {
    "1.0.0": {
      "1": "PDF to Excel, PDF to PowerPoint and PDF/A (archive) in PDF Tools.",
      "2": "Fill & edit: add pictures, shapes and highlights to PDF pages.",
      "3": "Spreadsheets (CSV, Excel and ODS) in the Document Converter.",
      "4": "AI summary and translation of PDFs, right on your computer.",
    },
  },
} as const satisfies TextTree;
