-- A chain's centre and its branch servers (scripts/chain.sh, the technician's
-- guide): how far the centre has each server's transactions, by replication
-- domain (a branch's domain is its branch code, the centre's is 1). Written at the
-- centre once a second, only when a position moved, and replicated down, so that
-- a branch's till can tell how many of its transactions the centre still lacks.
-- Loaded at the centre; a branch gets the table with its first copy of the data.
CREATE TABLE IF NOT EXISTS centrala_prijem (
  domena INT UNSIGNED NOT NULL,
  seq BIGINT UNSIGNED NOT NULL DEFAULT 0,
  zmeneno DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  PRIMARY KEY (domena)
) ENGINE=InnoDB;

-- zmeneno is compared before seq is set: it moves only with the position.
CREATE EVENT IF NOT EXISTS centrala_prijem_zapis ON SCHEDULE EVERY 1 SECOND DO
  INSERT INTO centrala_prijem (domena, seq, zmeneno)
    SELECT domain_id, MAX(seq_no), NOW(6) FROM mysql.gtid_slave_pos GROUP BY domain_id
  ON DUPLICATE KEY UPDATE zmeneno = IF(seq = VALUES(seq), zmeneno, VALUES(zmeneno)),
                          seq = VALUES(seq);
