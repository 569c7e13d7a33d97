import { useState } from "react";
import { Sparkles } from "lucide-react";
import { shell } from "../../bridge/api/shell";
import { Button } from "../../components/controls";
import { useSettingsStore } from "../../stores/settings";
import { texts } from "../../texts/catalogue";
import { fillText, textFor } from "../../texts/texts.logic";
import { useShellCall } from "../../tool/useShellCall";
import { changelogSince } from "./notices.logic";

/** The notes of the versions installed since the user last acknowledged them. */
export function WhatsNewBanner() {
  const [version, setVersion] = useState<string | null>(null);
  const lastSeen = useSettingsStore((s) => s.lastSeenVersion);
  const setLastSeen = useSettingsStore((s) => s.setLastSeenVersion);

  useShellCall(shell.appVersion, [], (current) => {
    // The first run starts from the installed version: it has nothing new to tell.
    if (useSettingsStore.getState().lastSeenVersion === null) setLastSeen(current);
    setVersion(current);
  });

  if (version === null) return null;
  const since = changelogSince(lastSeen, version, texts.changelog);
  if (since.length === 0) return null;
  const title = fillText(textFor("notices.whatsNew"), { v: version });
  return (
    <section aria-label={title} className="flex shrink-0 items-start gap-3 border-b border-border bg-primary-tint/50 px-4 py-3 text-sm" data-testid="whats-new">
      <Sparkles size={16} aria-hidden="true" className="mt-0.5 shrink-0 text-primary" />
      <div className="min-w-0 flex-1">
        <p className="font-bold">{title}</p>
        <ul className="mt-1 list-disc space-y-0.5 pl-5">
          {since.flatMap(({ version: v, notes }) => notes.map((note, i) => <li key={`${v}.${i}`}>{note}</li>))}
        </ul>
      </div>
      <Button variant="outline" className="shrink-0" onClick={() => setLastSeen(version)}>
        {textFor("notices.gotIt")}
      </Button>
    </section>
  );
}
