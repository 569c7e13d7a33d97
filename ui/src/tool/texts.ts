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
    working: "Working…",
    done: "Done",
    failed: "Failed",
    cancelled: "Cancelled",
    cancel: "Cancel",
    cancelFile: "Cancel {name}",
    andMore: "{name} and {n} more",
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
    retry: "Retry",
    failed: {
      mismatch: "The downloaded file did not match the published one, so it was removed. Please try again.",
      diskFull: "The disk is full, so the model could not be saved. Free some space and try again.",
      stalled: "The download stalled: nothing arrived for a minute. Check the internet connection and try again.",
      offline: "There is no connection to the download server. Check the internet connection and try again.",
      refused: "The download server refused the download. Please try again later.",
      insecure:
        "The download server could not be verified, so nothing was downloaded. Check the computer's date and the network, then try again.",
      lost: "The connection was lost during the download. Please try again.",
    },
    whySpeech: "It runs on this computer: your audio never leaves it.",
    whyBackground: "It runs on this computer: your pictures never leave it.",
    whyText: "It runs on this computer: your documents never leave it.",
  },
} as const;
