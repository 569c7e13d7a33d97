// The app's own texts: its frame, the tool catalogue and its notices.
export const appTexts = {
  app: {
    settings: "Settings",
    closeSettings: "Close settings",
    back: "Back",
    backTo: "Back to {name}",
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
  updates: {
    available: "Version {v} is ready.",
    install: "Install and restart",
    later: "Later",
    downloading: "Downloading the update… {p}",
    check: "Check for updates",
    checking: "Checking…",
    none: "You have the latest version.",
    failed: "Could not check for updates: {e}",
    unreachable: "the update server could not be reached. Check the internet connection and try again.",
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
} as const;
