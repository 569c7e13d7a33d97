import { useEffect } from "react";
import { jobsApi, subscribeJobEvents } from "../bridge/api/jobs";
import { isShell } from "../bridge/api/shell";
import { useJobsStore } from "./jobs";
import { isNewSuccess } from "./jobs.logic";
import { useSettingsStore } from "./settings";

/**
 * Feeds the jobs store from job events and one `list_jobs`; answers the
 * function that stops it. Does nothing outside the shell.
 */
export function startJobWiring(): () => void {
  if (!isShell) return () => {};
  let alive = true;
  let unlisten: (() => void) | null = null;
  subscribeJobEvents({
    progress: (id, progress) => useJobsStore.getState().applyProgress(id, progress),
    status: (id, status) => {
      if (isNewSuccess(useJobsStore.getState().jobs, id, status)) useSettingsStore.getState().countSuccess();
      useJobsStore.getState().applyStatus(id, status);
    },
  }).then((off) => {
    if (!alive) {
      off();
      return;
    }
    unlisten = off;
    // Asked only now, so no event can fall between the answer and the
    // listeners; the merge rule keeps the answer from moving jobs back.
    jobsApi.listJobs().then(
      (listed) => {
        if (alive) useJobsStore.getState().sync(listed);
      },
      () => {},
    );
  });
  return () => {
    alive = false;
    unlisten?.();
  };
}

/** The jobs wiring, for as long as the main window's shell is drawn. */
export function useJobEvents(): void {
  useEffect(() => startJobWiring(), []);
}
