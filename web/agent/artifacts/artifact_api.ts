// The two service calls behind an artifact row.
import { api_request_raw, api_send, encode_path_segment, unwrap_result } from "@/core/api";

const artifact_path = (artifact_id: string) => `/report-artifacts/${encode_path_segment(artifact_id)}`;

/** The report's HTML text. A refused read has shown its notice and raises. */
export async function fetch_artifact_content(artifact_id: string): Promise<string> {
  const response = await api_request_raw(`${artifact_path(artifact_id)}/content`, {
    query: { inline: true },
    headers: { accept: "text/html" },
  });
  return response.text();
}

/**
 * A short-lived address, relative to the service base, that shows the report
 * without a bearer token. A refusal has shown the service's message and raises.
 */
export async function request_open_ticket(artifact_id: string): Promise<string> {
  const result = await api_send<{ url: string }>(`${artifact_path(artifact_id)}/open-ticket`, { method: "POST" });
  return unwrap_result(result).url;
}
