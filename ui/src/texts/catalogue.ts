// Every text the interface shows, in English. Screens look texts up with
// `textFor`; `{name}` marks a placeholder the caller fills.

export type TextTree = { readonly [member: string]: string | TextTree };

export const texts = {
  app: {
    settings: "Settings",
    closeSettings: "Close settings",
    back: "Back",
    backTo: "Back to {name}",
    toolsNav: "Tools",
  },
  dropzone: {
    hint: "Drop files or folders here",
    browse: "Browse files",
  },
  files: {
    title: "Files",
    count: { one: "{n} file", other: "{n} files" },
    clear: "Clear all",
    remove: "Remove",
    skipped: {
      one: "{n} file was skipped because this tool can't open it.",
      other: "{n} files were skipped because this tool can't open them.",
    },
    moveUp: "Move up",
    moveDown: "Move down",
  },
  output: {
    label: "Save to:",
    change: "Change",
  },
  actions: {
    start: "Start",
  },
  jobs: {
    title: "Jobs",
    queued: "Waiting",
    done: "Done",
    failed: "Failed",
    cancelled: "Cancelled",
    cancel: "Cancel",
    cancelFile: "Cancel {name}",
    cancelAll: "Cancel all",
    clearFinished: "Clear finished",
    details: "Details",
    showInFolder: "Show in folder",
    showFileInFolder: "Show {name} in folder",
    summary: "{done} of {total} done",
    summaryFailed: ", {n} failed",
  },
  docs: {
    options: "Document options",
    format: "Convert to",
    formatNames: {
      pdf: "PDF",
      docx: "Word (DOCX)",
      odt: "OpenDocument (ODT)",
      md: "Markdown",
      html: "Web page (HTML)",
      epub: "E-book (EPUB)",
      rtf: "Rich Text (RTF)",
      txt: "Plain text",
      xlsx: "Excel (XLSX)",
      ods: "OpenDocument sheet (ODS)",
      csv: "CSV",
    },
    loFound: "LibreOffice found: PDF output and Excel/PowerPoint files are available.",
    loMissing:
      "LibreOffice is not installed. Word and other documents still become PDFs with the built-in engine (complex layouts may look different); Excel and PowerPoint need LibreOffice.",
    loInstalled: "LibreOffice is installed.",
    loChoose: "Choose soffice…",
    loReset: "Use automatic",
    loInvalid: "Pick the soffice program from your LibreOffice folder.",
    loInstall: "Install LibreOffice for me (free, about 350 MB)",
    loInstallWhy:
      "For the best PDFs, and for Excel and PowerPoint files. The installer comes from the LibreOffice project's own site and is checked before it runs.",
    loLinux:
      "Install LibreOffice from your system's software store (Ubuntu Software, GNOME Software, Discover) or with your package manager, then click Check again.",
    loCheck: "Check again",
    loDownloading: "Downloading LibreOffice… {done} of {total}",
    loVerifying: "Checking the download…",
    loInstalling: "Installing… Windows may ask for permission.",
    needsLo: "Excel, PowerPoint and old .doc files need LibreOffice to become PDFs. Install it with the button above.",
    officeOnlyPdf: "PowerPoint and .doc files can only be converted to PDF.",
    sheetTargets: "A spreadsheet can become Excel (XLSX), ODS, CSV or PDF.",
    toSheetFrom: "Only spreadsheets (CSV, Excel, ODS) and PDFs can become Excel, ODS or CSV.",
    pdfTargets: "A PDF can become Word (DOCX), ODT, RTF, Markdown, plain text, Excel, ODS or CSV.",
    pdfNeedsLo: "PDF to Word needs LibreOffice (free). Install it with one click above.",
    loGet: "Get LibreOffice (free)",
    sameFormat: "{name} is already in this format. Remove it from the list or choose another format.",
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
  capture: {
    privacy: "Screenshots and text never leave your computer.",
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
    unreadable: "This file could not be opened. It may be damaged, or protected with a password.",
    sameFormat: "This file is already in the chosen format. Choose another format for it.",
    engineMissing: "A part of the app is missing. Reinstall Ruvo All-in-One Tools.",
    generic: 'Something went wrong. Open "Details" to see what happened.',
  },
  ai: {
    download: "Download the AI model ({size}, once)",
    downloading: "Downloading the AI model: {done} of {total}",
    cancel: "Cancel",
    whySpeech: "It runs on this computer: your audio never leaves it.",
    whyBackground: "It runs on this computer: your pictures never leave it.",
    whyText: "It runs on this computer: your documents never leave it.",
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

// The texts that name the system, in their Linux form; `textFor` takes these
// over the ones above on a Linux desktop.
export const linuxTexts = {
  docs: {
    loInstalling: "Installing… the system may ask for permission.",
  },
  settings: {
    themes: {
      system: "Same as system",
    },
  },
  errors: {
    access:
      "The system didn't allow access to this file. Close any app that has it open, or choose another output folder.",
  },
} as const satisfies TextTree;
