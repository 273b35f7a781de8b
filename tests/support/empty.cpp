// Keeps the fixture-builder library non-empty while it has no builders of its own.
