// The document converter's texts.
export const docsTexts = {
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
} as const;

// Their Linux forms, where a text names the system.
export const docsLinuxTexts = {
  docs: {
    loInstalling: "Installing… the system may ask for permission.",
  },
} as const;
