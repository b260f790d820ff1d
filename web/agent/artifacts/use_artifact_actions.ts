// Open and save for one artifact row. The shell has no downloads of its own, so
// inside it the report goes through the shell's save dialog; in a plain browser it
// is downloaded.
import { useRef, useState } from "react";
import { api_base_url } from "@/core/api";
import { in_shell, open_external, rejection_text, save_report_file } from "@/core/bridge";
import { notify } from "@/core/notify";
import { save_blob } from "@/agent/media/media_format";
import type { ReportArtifactRecord } from "@/agent/chat/types";
import { fetch_artifact_content, request_open_ticket } from "./artifact_api";

export interface ArtifactActions {
  is_fetching: boolean;
  open_in_browser: () => Promise<void>;
  download: () => Promise<void>;
}

export function use_artifact_actions(artifact: ReportArtifactRecord): ArtifactActions {
  const [is_fetching, set_is_fetching] = useState(false);
  // The buttons are disabled while one action runs; this also covers a second
  // click that lands before the disabled state has been drawn.
  const running = useRef(false);

  async function run(work: () => Promise<void>): Promise<void> {
    if (running.current) return;
    running.current = true;
    set_is_fetching(true);
    try {
      await work();
    } catch {
      // The service client has already shown what the user needs to know.
    } finally {
      running.current = false;
      set_is_fetching(false);
    }
  }

  const open_in_browser = () =>
    run(async () => {
      const url = await request_open_ticket(artifact.artifact_id);
      await open_external(`${api_base_url}${url}`);
    });

  const download = () =>
    run(async () => {
      const content = await fetch_artifact_content(artifact.artifact_id);
      if (!in_shell()) {
        save_blob(new Blob([content], { type: "text/html;charset=utf-8" }), artifact.file_name);
        return;
      }
      try {
        // A cancelled dialog resolves with null: the user chose not to save, nothing to say.
        await save_report_file(artifact.file_name, content);
      } catch (error) {
        notify.error(`保存文件失败：${rejection_text(error)}`);
      }
    });

  return { is_fetching, open_in_browser, download };
}
