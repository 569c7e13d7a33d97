import { useEffect } from "react";
import { Download } from "lucide-react";
import { Button } from "../../components/controls";
import { useUpdaterStore } from "../../stores/updater";
import { progressLabel } from "../../stores/updater.logic";
import { fillText, textFor } from "../../texts/texts.logic";
import { NoticeBar } from "./NoticeBar";

/** A newer version is ready, or being downloaded; starts the day's automatic check. */
export function UpdateBanner() {
  const state = useUpdaterStore((s) => s.state);
  const dismissed = useUpdaterStore((s) => s.dismissed);
  const install = useUpdaterStore((s) => s.install);
  const dismiss = useUpdaterStore((s) => s.dismiss);

  useEffect(() => {
    void useUpdaterStore.getState().checkNow(false);
  }, []);

  if (dismissed || (state.at !== "available" && state.at !== "downloading")) return null;
  const icon = <Download size={16} aria-hidden="true" className="shrink-0 text-primary" />;
  if (state.at === "downloading") {
    return (
      <NoticeBar className="bg-primary-tint" testId="update-banner">
        {icon}
        <span>{fillText(textFor("updates.downloading"), { p: progressLabel(state.progress) })}</span>
      </NoticeBar>
    );
  }
  return (
    <NoticeBar className="bg-primary-tint" onClose={dismiss} closeLabel={textFor("updates.later")} testId="update-banner">
      {icon}
      <span>{fillText(textFor("updates.available"), { v: state.version })}</span>
      <Button className="px-3 py-1" onClick={() => void install()}>
        {textFor("updates.install")}
      </Button>
    </NoticeBar>
  );
}
