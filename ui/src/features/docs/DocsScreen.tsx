import { useEffect, useMemo, useState } from "react";
import { documentsApi } from "../../bridge/api/documents";
import { TitledSection } from "../../components/controls";
import { useSettingsStore } from "../../stores/settings";
import { fillText, textFor } from "../../texts/texts.logic";
import { ToolPage } from "../../tool/ToolPage";
import { ToolScreen } from "../../tool/ToolScreen";
import { baseName } from "../../tool/toolPage.logic";
import { DOCS_ACCEPT, DOCS_TARGETS, docsCanStart, docsOptions, docsTargetRule, fileInTargetFormat, type DocsTarget } from "./docs.logic";
import { LibreOfficePanel, useLibreOffice } from "../../shared/libreOffice/LibreOfficePanel";

export function DocsScreen() {
  const [target, setTarget] = useState<DocsTarget>("pdf");
  const [files, setFiles] = useState<readonly string[]>([]);
  const libreofficePath = useSettingsStore((s) => s.libreofficePath);
  const [found, recheck] = useLibreOffice(libreofficePath);
  const rule = docsTargetRule(files, target, typeof found === "string");
  const options = useMemo(() => docsOptions(target, libreofficePath), [target, libreofficePath]);
  // A converter the chosen files need is started while the user gets to Start, not with the program.
  useEffect(() => {
    if (files.length > 0) documentsApi.warmUpDocs([...files], options).catch(() => {});
  }, [files, options]);

  return (
    <ToolScreen tool="docs">
      <ToolPage
        tool="docs"
        options={options}
        accept={DOCS_ACCEPT}
        canStart={docsCanStart(found, rule)}
        startReason={rule === null ? null : fillText(textFor(rule), { name: baseName(fileInTargetFormat(files, target) ?? "") })}
        onFilesChange={setFiles}
      >
        <TitledSection title={textFor("docs.options")} smallTitle>
          <label className="flex items-center gap-3 text-sm">
            <span>{textFor("docs.format")}</span>
            <select
              className="rounded-md border border-border bg-background px-2 py-1"
              value={target}
              onChange={(e) => setTarget(e.target.value as DocsTarget)}
              data-testid="docs-format"
            >
              {DOCS_TARGETS.map((t) => (
                <option key={t} value={t}>
                  {textFor(`docs.formatNames.${t}`)}
                </option>
              ))}
            </select>
          </label>
          <LibreOfficePanel found={found} onInstalled={recheck} pdf={target === "pdf"} />
        </TitledSection>
      </ToolPage>
    </ToolScreen>
  );
}
