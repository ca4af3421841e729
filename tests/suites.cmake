# Suites that need their own settings are registered here before the rest.
