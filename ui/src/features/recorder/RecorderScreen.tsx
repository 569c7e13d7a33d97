import { Film, Plus } from "lucide-react";
import { useEffect, useState } from "react";
import { useLocation } from "react-router";
import { pickers } from "../../bridge/pickers";
import { Button } from "../../components/controls";
import { ScreenHeading } from "../../components/ScreenHeading";
import { fillText, textFor } from "../../texts/texts.logic";
import { baseName } from "../../tool/toolPage.logic";
import { RecorderSetup } from "./RecorderSetup";
import { RecordingEditor } from "./RecordingEditor";

function editOf(state: unknown): string | null {
  const edit = (state as { edit?: unknown } | null)?.edit;
  return typeof edit === "string" && edit !== "" ? edit : null;
}

/** The screen recorder: the set-up and its recording, or the editor of a saved recording or picked video. */
export function RecorderScreen() {
  const location = useLocation();
  const [edited, setEdited] = useState<string | null>(() => editOf(location.state));
  const [notice, setNotice] = useState<string | null>(null);

  // Each navigation that names a file to edit opens it; others leave the screen as it is.
  useEffect(() => {
    const edit = editOf(location.state);
    if (edit !== null) setEdited(edit);
  }, [location.key, location.state]);

  const openVideo = async () => {
    const paths = await pickers.pickFiles().catch(() => []);
    if (paths.length === 0) return;
    setNotice(null);
    setEdited(paths[0]!);
  };

  return (
    <section className="mx-auto max-w-4xl space-y-4 p-6" data-screen="recorder">
      <div className="flex flex-wrap items-start gap-3">
        <div className="min-w-0 flex-1">
          <ScreenHeading title={textFor("tools.recorder.name")} summary={textFor("tools.recorder.summary")} />
        </div>
        {edited !== null && (
          <Button variant="link" onClick={() => setEdited(null)}>
            <Plus size={16} aria-hidden="true" />
            {textFor("recorder.newRecording")}
          </Button>
        )}
        <Button variant="outline" onClick={() => void openVideo()}>
          <Film size={16} aria-hidden="true" />
          {textFor("recorder.openVideo")}
        </Button>
      </div>
      {notice !== null && (
        <p role="status" className="rounded-md bg-muted px-3 py-2 text-sm" data-testid="recorder-notice">
          {notice}
        </p>
      )}
      {edited !== null ? (
        <RecordingEditor key={edited} path={edited} />
      ) : (
        <RecorderSetup
          onDone={(path) => {
            setEdited(path);
            setNotice(fillText(textFor("recorder.saved"), { name: baseName(path) }));
          }}
        />
      )}
    </section>
  );
}
