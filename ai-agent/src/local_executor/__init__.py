"""Stand-in local executor: publishes one publish record through the executor browser."""

__version__ = "0.1.0"
