// What the user reads for a failed command or job.
export const bridgeTexts = {
  errors: {
    cancelled: "Cancelled.",
    notFound: "The file was moved or deleted. Add it again.",
    diskFull: "The disk is full. Free some space or choose another output folder.",
    access:
      "Windows didn't allow access to this file. Close any app that has it open, or choose another output folder.",
    password: "This file is protected with a password. Remove the password first, then try again.",
    wrongPassword: "The password is wrong. Check it and try again.",
    timeout: "This took too long and was stopped. Try a smaller file.",
    outOfMemory: "The converter could not get the memory it needs. Close other apps, then try again.",
    damaged: "This file looks damaged, or it's in a format we can't read.",
    unreadable: "This file could not be opened. It may be damaged, or protected with a password.",
    sameFormat: "This file is already in the chosen format. Choose another format for it.",
    wrongKind: "This file is {what}: its contents do not match its name.",
    // A PDF without text, and what of this edition makes it searchable.
    scan: {
      suite: "This PDF is a scan: its pages are pictures, with no text to convert. Make it searchable first with PDF Tools → OCR, then convert it.",
      pdf: "This PDF is a scan: its pages are pictures, with no text to convert. Make it searchable first with OCR, then convert it.",
      other:
        "This PDF is a scan: its pages are pictures, with no text to convert. Make it searchable first with a text recognition (OCR) program, then convert it.",
    },
    noTables: {
      suite: "No table text was found in this PDF. If it is a scan, make it searchable first with PDF Tools → OCR, then convert it.",
      pdf: "No table text was found in this PDF. If it is a scan, make it searchable first with OCR, then convert it.",
      other:
        "No table text was found in this PDF. If it is a scan, make it searchable first with a text recognition (OCR) program, then convert it.",
    },
    engineMissing: "A part of the app is missing. Reinstall Ruvo All-in-One Tools.",
    generic: 'Something went wrong. Open "Details" to see what happened.',
  },
} as const;

// Their Linux forms, where a text names the system.
export const bridgeLinuxTexts = {
  errors: {
    access:
      "The system didn't allow access to this file. Close any app that has it open, or choose another output folder.",
  },
} as const;
