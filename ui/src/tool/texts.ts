// Texts of the frame every tool screen shares.
export const toolPageTexts = {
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
  ai: {
    download: "Download the AI model ({size}, once)",
    downloading: "Downloading the AI model: {done} of {total}",
    cancel: "Cancel",
    whySpeech: "It runs on this computer: your audio never leaves it.",
    whyBackground: "It runs on this computer: your pictures never leave it.",
    whyText: "It runs on this computer: your documents never leave it.",
  },
} as const;
