import { useCallback, useEffect, useState } from "react";
import { use_session_user } from "@/core/use_resource";
import { fetch_assets, fetch_catalog, fetch_summary } from "./catch_api";
import type { CaptureAsset, CatchSummary, LandingCatalog } from "./types";

export type CatchData = {
  summary: CatchSummary | null;
  assets: CaptureAsset[];
  assets_loading: boolean;
  error_message: string | null;
  catalog: LandingCatalog | null;
  reload: () => void;
};

type Loaded = { key: string; summary: CatchSummary | null; assets: CaptureAsset[]; error_message: string | null };

/**
 * The summary and the assets load together: either failing empties both, since the
 * cards count the assets the table lists. The template catalog loads once.
 */
export function use_catch_data(): CatchData {
  const user = use_session_user();
  const [reload_count, set_reload_count] = useState(0);
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [catalog, set_catalog] = useState<LandingCatalog | null>(null);
  const key = JSON.stringify([user, reload_count]);

  useEffect(() => {
    if (user === null) return;
    let current = true;
    Promise.all([fetch_summary(), fetch_assets()]).then(
      ([summary, assets]) => {
        if (current) set_loaded({ key, summary, assets: Array.isArray(assets) ? assets : [], error_message: null });
      },
      (error: unknown) => {
        const message = error instanceof Error && error.message !== "" ? error.message : "承接数据加载失败";
        if (current) set_loaded({ key, summary: null, assets: [], error_message: message });
      },
    );
    return () => {
      current = false;
    };
  }, [user, key]);

  useEffect(() => {
    if (user === null) return;
    let current = true;
    fetch_catalog().then(
      (c) => {
        if (current) set_catalog(c);
      },
      () => {
        // Without the catalog templates show as keys and the editor keeps its loading texts.
      },
    );
    return () => {
      current = false;
    };
  }, [user]);

  const reload = useCallback(() => set_reload_count((n) => n + 1), []);
  const fresh = loaded !== null && loaded.key === key;
  return {
    summary: fresh ? loaded.summary : null,
    assets: fresh ? loaded.assets : [],
    assets_loading: !fresh,
    error_message: fresh ? loaded.error_message : null,
    catalog,
    reload,
  };
}
