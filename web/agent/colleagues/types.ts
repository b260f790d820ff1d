/** One entry of a role's tool or skill allow-list. */
export interface RoleCapability {
  code: string;
  display_name: string;
}

/** A colleague role the principal can hand work to. */
export interface SubagentRole {
  role_code: string;
  /** The role's name. */
  label: string;
  /** The name its colleague signs with. */
  display_name: string;
  enabled: boolean;
  /** The tool through which the principal hands work to the role. */
  tool_name: string;
  provider: string;
  version: string | number;
  updated_at: string | null;
  updated_by: string | null;
  tools: RoleCapability[];
  skills: RoleCapability[];
}

/** A role change carries exactly one of the two editable fields. */
export type SubagentRolePatch = { display_name: string } | { enabled: boolean };
